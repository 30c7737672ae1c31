#pragma once
// Who made Marvesk and where to reach them: the one place these values live. The About window
// shows them and its flows use them.

#include <string_view>

namespace marvesk::about {

inline constexpr std::string_view kContactAddress = "marvesk.help@example.org";
inline constexpr std::string_view kWebSite = "https://marvesk.example.org";
inline constexpr std::string_view kProgrammer = "Odile Varnecke";
inline constexpr std::string_view kTester = "Tomas Reinholt";

inline constexpr std::string_view kVersion = "6.0";
inline constexpr std::string_view kReleaseDate = "01 September 2013";

}  // namespace marvesk::about
