#include "about/about_flows.h"

#include "about/maker_details.h"

namespace marvesk::about {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

constexpr std::string_view kCrLf = "\r\n";

// The shell's "open" as the About window asks for it: no parameters, no working folder.
void Open(platform::Shell& shell, platform::WindowHandle owner, std::string_view target) {
  // A failure to open shows nothing.
  (void)shell.Execute(owner, "open", target, "", "", platform::kSwShowNormal);
}

}  // namespace

std::string FaqPath(std::string_view programFolder) {
  std::string path(programFolder);
  path += "\\FAQ.txt";
  return path;
}

std::string FaqMissingText(std::string_view programFolder) {
  std::string text = "Sorry, file ";
  text += programFolder;
  text += "\\FAQ.txt Not found.";
  text += kCrLf;
  text += "Marvesk can not perform this command.";
  text += kCrLf;
  text += "Please download again ";
  text += kWebSite;
  return text;
}

void ContactMe(platform::MessageBoxes& messageBoxes) {
  messageBoxes.Show(kContactAddress, "E-mail me", MessageIcon::Information, MessageButtons::Ok);
}

void VisitMe(platform::MessageBoxes& messageBoxes, platform::Shell& shell, platform::WindowHandle owner) {
  const auto answer =
      messageBoxes.Show("You want visiting our site ?", "Confirmation", MessageIcon::Question, MessageButtons::YesNo);
  if (answer == MessageAnswer::Yes) Open(shell, owner, kWebSite);
}

void ReadFaq(platform::Files& files, platform::Shell& shell, platform::MessageBoxes& messageBoxes,
             platform::WindowHandle owner) {
  if (!files.FindNormalFile(FaqPath(files.ProgramFolder())).empty()) {
    Open(shell, owner, FaqPath(files.ProgramFolder()));
    return;
  }
  messageBoxes.Show(FaqMissingText(files.ProgramFolder()), "Error", MessageIcon::Warning, MessageButtons::Ok);
}

}  // namespace marvesk::about
