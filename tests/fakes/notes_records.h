#pragma once
// Notes (pid 4242, /Applications/Notes.app) with its capture-excluded window 77 "Answers" at
// (10, 20) sized 300 x 200, as the recorded scenarios show it: the records the service must
// receive for it, byte for byte as the agent encodes them.
#include "reporting/events.h"

namespace velmora::testing {

// The current record of kNotesCurrent, as the inventory makes it.
inline WindowRecord notes_current_record() {
  WindowRecord r;
  r.hwnd = 77;
  r.pid = 4242;
  r.exe = "/Applications/Notes.app";
  r.exe_short = "notes.app";
  r.class_name = "Notes";
  r.title = "Answers";
  r.rect = {10, 20, 310, 220};
  r.visible = true;
  r.alpha = 1.0;
  r.heuristic = "NS_SHARING_NONE";
  return r;
}

inline constexpr const char* kNotesCurrent =
    R"({"hwnd":77,"pid":4242,"exe":"/Applications/Notes.app","exe_short":"notes.app",)"
    R"("class":"Notes","title":"Answers","rect":[10,20,310,220],"visible":true,"topmost":false,)"
    R"("layered":false,"toolwindow":false,"wda":0,"exstyle":0,"style":0,"layer":0,"alpha":1.0,)"
    R"("heuristic":"NS_SHARING_NONE"})";

// The same process once the window has closed while Notes keeps running.
inline constexpr const char* kNotesHistoric =
    R"({"hwnd":0,"pid":4242,"exe":"/Applications/Notes.app","exe_short":"notes.app",)"
    R"("class":"Notes","title":"Notes","rect":[0,0,0,0],"visible":false,"topmost":false,)"
    R"("layered":false,"toolwindow":false,"wda":0,"exstyle":0,"style":0,"layer":0,"alpha":0.0,)"
    R"("heuristic":"HISTORIC_NS_SHARING_NONE"})";

}  // namespace velmora::testing
