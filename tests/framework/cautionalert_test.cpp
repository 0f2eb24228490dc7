// The caution alerts the framework's units ask with: the texts and buttons
// shown, the answer handed back, and names that are not UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "ApplicationFramework.h"
#include "HeadlessHost.h"

namespace {

TEST(CautionAlert, ShowsTheButtonsAskedForAndReturnsTheAnswer) {
  struct Case {
    const char* okText;
    Boolean cancel;
    const char* otherText;
    DialogItemIndex defaultButton, cancelButton, answer;
    std::string ok, cancelText, other;
    DialogItemIndex expected;
  } cases[] = {
      // Return keeps things as they are; the answer is the button clicked.
      {"Revert", true, nullptr, kAlertStdAlertCancelButton, kAlertStdAlertCancelButton, kAlertStdAlertOKButton,
       "Revert", "Cancel", "", kAlertStdAlertOKButton},
      {"Overwrite", true, "Reload", kAlertStdAlertCancelButton, kAlertStdAlertCancelButton,
       kAlertStdAlertOtherButton, "Overwrite", "Cancel", "Reload", kAlertStdAlertOtherButton},
      // A button the alert lacks answers as its default one.
      {"Keep", false, "Take", kAlertStdAlertOKButton, 0, kAlertStdAlertCancelButton, "Keep", "", "Take",
       kAlertStdAlertOKButton},
      // No button named: the standard OK alone.
      {nullptr, false, nullptr, kAlertStdAlertOKButton, 0, kAlertStdAlertOKButton, "OK", "", "",
       kAlertStdAlertOKButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ok);
    HeadlessClearAlertLog();
    HeadlessQueueAlertAnswer(c.answer);
    CautionAlertRequest request;
    request.error = "The file \"a.php\" changed.";
    request.explanation = "Why it matters.";
    request.okText = c.okText;
    request.cancel = c.cancel;
    request.otherText = c.otherText;
    request.defaultButton = c.defaultButton;
    request.cancelButton = c.cancelButton;
    EXPECT_EQ(RunCautionAlert(request), c.expected);
    const auto log = HeadlessCopyAlertLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, kAlertCautionAlert);
    EXPECT_EQ(log[0].error, "The file \"a.php\" changed.");
    EXPECT_EQ(log[0].explanation, "Why it matters.");
    EXPECT_EQ(log[0].okText, c.ok);
    EXPECT_EQ(log[0].cancelText, c.cancelText);
    EXPECT_EQ(log[0].otherText, c.other);
    EXPECT_EQ(log[0].defaultButton, c.defaultButton);
    EXPECT_EQ(log[0].cancelButton, c.cancelButton);
  }
  HeadlessClearAlertAnswers();
}

// A file name of Latin-1 bytes still shows, each byte a character, rather
// than leaving the alert without its text.
TEST(CautionAlert, TextThatIsNotUTF8ReadsAsLatin1) {
  HeadlessClearAlertLog();
  CautionAlertRequest request;
  request.error = "The file \"caf\xE9.php\" changed.";
  request.explanation = "ok \xC3\xA9";
  RunCautionAlert(request);
  const auto log = HeadlessCopyAlertLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].error, "The file \"caf\xC3\xA9.php\" changed.");
  EXPECT_EQ(log[0].explanation, "ok \xC3\xA9");
}

}  // namespace
