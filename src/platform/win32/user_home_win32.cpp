// The user's profile folder as the system keeps it for the account (the known folder
// FOLDERID_Profile), not %USERPROFILE%, which whoever starts the program sets as they like.
#include <windows.h>
// windows.h first: the shell headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/user_home.h"
#include "platform/win32/wide.h"

namespace velmora {

std::string user_home_directory() {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::string home;
  if (SUCCEEDED(hr) && path != nullptr) home = win32::to_utf8(path);
  CoTaskMemFree(path);  // owed even when the call failed; null is allowed
  return home;
}

}  // namespace velmora
