// sharing-windows: a small AppKit program for the live window tests. It opens two titled
// windows, one that asks the window server to keep it out of screen capture
// (sharingType = NSWindowSharingNone, which the window list reports as sharing state 0; whether a
// capture then leaves it out is up to the capture API) and one left as AppKit makes it, then
// prints on standard output:
//   process PID NAME
//   window hidden|shared NUMBER X Y WIDTH HEIGHT
//   ready
// with the bounds in the window server's coordinates (origin at the top left of the main display,
// y downwards), and runs until it is terminated.
#import <AppKit/AppKit.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace {

NSWindow* open_window(NSString* title, NSRect content, bool hidden) {
  NSWindow* window =
      [[NSWindow alloc] initWithContentRect:content
                                  styleMask:NSWindowStyleMaskTitled | NSWindowStyleMaskClosable
                                    backing:NSBackingStoreBuffered
                                      defer:NO];
  window.releasedWhenClosed = NO;
  window.title = title;
  if (hidden) window.sharingType = NSWindowSharingNone;
  [window orderFrontRegardless];
  return window;
}

// AppKit frames have their origin at the bottom left of the main display (the first screen, the
// one with the menu bar) with y upwards; the window server's bounds start at its top left.
void print_window(const char* role, NSWindow* window) {
  const NSRect frame = window.frame;
  const double main_height = NSScreen.screens.firstObject.frame.size.height;
  const double top = main_height - (frame.origin.y + frame.size.height);
  std::printf("window %s %ld %ld %ld %ld %ld\n", role, static_cast<long>(window.windowNumber),
              std::lround(frame.origin.x), std::lround(top), std::lround(frame.size.width),
              std::lround(frame.size.height));
}

}  // namespace

int main() {
  @autoreleasepool {
    NSApplication* app = [NSApplication sharedApplication];
    [app setActivationPolicy:NSApplicationActivationPolicyRegular];
    [app finishLaunching];
    NSWindow* hidden = open_window(@"Velmora hidden window", NSMakeRect(120, 160, 360, 220), true);
    NSWindow* shared = open_window(@"Velmora shared window", NSMakeRect(520, 160, 360, 220), false);
    // The frames and numbers are final once the windows are ordered in; the window server may
    // list them a moment later, which the test waits for.
    std::printf("process %d %s\n", static_cast<int>(getpid()),
                NSProcessInfo.processInfo.processName.UTF8String);
    print_window("hidden", hidden);
    print_window("shared", shared);
    std::printf("ready\n");
    std::fflush(stdout);
    [app run];
  }
  return 0;
}
