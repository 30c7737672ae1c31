// The About window's actions over the platform alone: what is asked, what is opened.

#include "about/about_flows.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace marvesk::about {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using testing::FakeFiles;
using testing::FakeShell;
using testing::ScriptedMessageBoxes;

constexpr platform::WindowHandle kOwner = 0x5150;

void ExpectOpened(const FakeShell& shell, const std::string& target) {
  ASSERT_EQ(shell.calls.size(), 1u);
  const auto& call = shell.calls.front();
  EXPECT_EQ(call.owner, kOwner);
  EXPECT_EQ(call.verb, "open");
  EXPECT_EQ(call.file, target);
  EXPECT_EQ(call.parameters, "");
  EXPECT_EQ(call.directory, "");
  EXPECT_EQ(call.showCommand, 1);
}

TEST(AboutFlows, ContactMeShowsTheAddressAndNothingElse) {
  ScriptedMessageBoxes boxes;
  boxes.Answer(MessageAnswer::Ok);
  ContactMe(boxes);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Last().text, "marvesk.help@example.org");
  EXPECT_EQ(boxes.Last().title, "E-mail me");
  EXPECT_EQ(boxes.Last().icon, MessageIcon::Information);
  EXPECT_EQ(boxes.Last().buttons, MessageButtons::Ok);
}

TEST(AboutFlows, VisitMeOpensTheSiteOnlyOnYes) {
  for (const auto answer : {MessageAnswer::No, MessageAnswer::Yes}) {
    SCOPED_TRACE(answer == MessageAnswer::Yes ? "Yes" : "No");
    ScriptedMessageBoxes boxes;
    FakeShell shell;
    boxes.Answer(answer);
    VisitMe(boxes, shell, kOwner);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Last().text, "You want visiting our site ?");
    EXPECT_EQ(boxes.Last().title, "Confirmation");
    EXPECT_EQ(boxes.Last().icon, MessageIcon::Question);
    EXPECT_EQ(boxes.Last().buttons, MessageButtons::YesNo);
    if (answer == MessageAnswer::Yes) {
      ExpectOpened(shell, "https://marvesk.example.org");
    } else {
      EXPECT_TRUE(shell.calls.empty());
    }
  }
}

struct FaqCase {
  const char* what;
  std::string programFolder;
  std::string faqPath;                 // where the test puts FAQ.txt; empty: nowhere
  std::uint32_t attributes = 0;
  std::string opened;                  // what the shell is asked to open; empty: nothing
  std::string error;                   // the "Error" box's text; empty: no box
};

constexpr const char* kMissingTail =
    "\\FAQ.txt Not found.\r\nMarvesk can not perform this command.\r\nPlease download again https://marvesk.example.org";

const FaqCase kFaqCases[] = {
    {"a normal file is opened", "C:\\Program Files\\Marvesk", "C:\\Program Files\\Marvesk\\FAQ.txt",
     platform::kFileAttributeArchive, "C:\\Program Files\\Marvesk\\FAQ.txt", ""},
    {"a read-only file is opened", "C:\\Program Files\\Marvesk", "C:\\Program Files\\Marvesk\\FAQ.txt",
     platform::kFileAttributeReadOnly, "C:\\Program Files\\Marvesk\\FAQ.txt", ""},
    {"a missing file is reported", "C:\\Program Files\\Marvesk", "", 0, "",
     std::string("Sorry, file C:\\Program Files\\Marvesk") + kMissingTail},
    {"a hidden file counts as missing", "E:\\Tools", "E:\\Tools\\FAQ.txt",
     platform::kFileAttributeArchive | platform::kFileAttributeHidden, "", std::string("Sorry, file E:\\Tools") + kMissingTail},
    {"a system file counts as missing", "E:\\Tools", "E:\\Tools\\FAQ.txt", platform::kFileAttributeSystem, "",
     std::string("Sorry, file E:\\Tools") + kMissingTail},
    {"a folder of that name counts as missing", "E:\\Tools", "E:\\Tools\\FAQ.txt", platform::kFileAttributeDirectory,
     "", std::string("Sorry, file E:\\Tools") + kMissingTail},
    {"another file in the folder does not stand in", "E:\\Tools", "E:\\Tools\\FAQ.txt.bak",
     platform::kFileAttributeArchive, "", std::string("Sorry, file E:\\Tools") + kMissingTail},
    // At a drive root the folder keeps its separator and the literal adds one more.
    {"at a drive root", "D:\\", "D:\\\\FAQ.txt", platform::kFileAttributeArchive, "D:\\\\FAQ.txt", ""},
    {"missing at a drive root", "D:\\", "", 0, "", std::string("Sorry, file D:\\") + kMissingTail},
};

TEST(AboutFlows, ReadFaqOpensANormalFileBesideTheProgramOrSaysWhereItLooked) {
  for (const auto& faq : kFaqCases) {
    SCOPED_TRACE(faq.what);
    ScriptedMessageBoxes boxes;
    FakeShell shell;
    FakeFiles files;
    files.programFolder = faq.programFolder;
    if (!faq.faqPath.empty()) files.entries[faq.faqPath].attributes = faq.attributes;
    if (!faq.error.empty()) boxes.Answer(MessageAnswer::Ok);

    ReadFaq(files, shell, boxes, kOwner);

    if (faq.opened.empty()) {
      EXPECT_TRUE(shell.calls.empty());
    } else {
      ExpectOpened(shell, faq.opened);
    }
    if (faq.error.empty()) {
      EXPECT_TRUE(boxes.Shown().empty());
    } else {
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Last().text, faq.error);
      EXPECT_EQ(boxes.Last().title, "Error");
      EXPECT_EQ(boxes.Last().icon, MessageIcon::Warning);
      EXPECT_EQ(boxes.Last().buttons, MessageButtons::Ok);
    }
  }
}

}  // namespace
}  // namespace marvesk::about
