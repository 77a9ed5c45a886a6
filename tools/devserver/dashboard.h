#pragma once
// The dashboard page. The page holds no data: its script fetches the JSON API and renders every
// value as text (never as markup), because window titles and process names come from the watched
// computer and must not be able to run script in the developer's browser.
#include <string_view>

namespace velmora::devserver {

std::string_view dashboard_html();
std::string_view dashboard_js();
std::string_view dashboard_css();

// Sent with every dashboard resource: scripts and styles only from this server, no framing.
inline constexpr const char* kDashboardCsp =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace velmora::devserver
