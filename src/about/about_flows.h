#pragma once
// What the About window's buttons do, over the platform alone, so that it runs the same on every
// backend and in the Qt-free Windows build.

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/message_boxes.h"
#include "platform/shell.h"

namespace marvesk::about {

// The FAQ document's expected place: the program's folder as the platform reports it, then
// "\FAQ.txt".
std::string FaqPath(std::string_view programFolder);

// The three lines of the "Error" box when the FAQ document is missing.
std::string FaqMissingText(std::string_view programFolder);

// Shows the maker's contact address.
void ContactMe(platform::MessageBoxes& messageBoxes);

// Asks first; opens the maker's web site only on Yes.
void VisitMe(platform::MessageBoxes& messageBoxes, platform::Shell& shell, platform::WindowHandle owner);

// Opens the FAQ document beside the program when it is there as a normal file; otherwise says
// where it was looked for.
void ReadFaq(platform::Files& files, platform::Shell& shell, platform::MessageBoxes& messageBoxes,
             platform::WindowHandle owner);

}  // namespace marvesk::about
