// The review-documents question on a real (virtual) display: a message dialog
// transient for its window, run as a sheet (the run returns at once), with
// Discard, Cancel and Review; the answer comes back through the event loop.
// A screenshot goes to the build folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "CFString.h"
#include "GtkDocumentWindow.h"
#include "GtkScreens.h"
#include "Host.h"
#include "MacWindows.h"
#include "Navigation.h"
#include "gtk/GtkHost.h"

namespace {

// Shared by Proc and Answer: the dialog, the actions heard, whether it terminated, the text and
// buttons read from it, the window it is transient for, the DrawnOnce state and whether Answer has
// run.
struct Heard {
  NavDialogRef dialog = nullptr;
  std::vector<NavUserAction> actions;
  bool terminated = false;
  std::string text;
  std::vector<std::string> buttons;
  GtkWindow* transientFor = nullptr;
  bool drawn = false;
  bool answered = false;
};

// Only records what it hears; on terminate it disposes the dialog, so h.dialog is stale after
// that.
void Proc(NavEventCallbackMessage message, NavCBRecPtr record, void* data) {
  auto* h = static_cast<Heard*>(data);
  if (message == kNavCBUserAction) h->actions.push_back(NavDialogGetUserAction(record->context));
  if (message == kNavCBTerminate) {
    h->terminated = true;
    NavDialogDispose(record->context);
  }
}

// Waits until the dialog has been drawn, then reads its text, buttons and transient parent,
// photographs it and answers with Review as the GTK response id.
gboolean Answer(gpointer data) {
  auto* h = static_cast<Heard*>(data);
  GtkWidget* widget = GtkHostNavigationWidget(h->dialog);
  if (!DrawnOnce(widget, h->drawn)) return G_SOURCE_CONTINUE;
  ReadMessageDialog(widget, h->text, h->buttons);
  h->transientFor = gtk_window_get_transient_for(GTK_WINDOW(widget));
  WriteWidgetShot(widget, "gtk-navigation-review.png");
  gtk_dialog_response(GTK_DIALOG(widget), kNavUserActionReviewDocuments);
  h->answered = true;
  return G_SOURCE_REMOVE;
}

TEST(GtkNavReviewTest, TheReviewQuestionIsASheetOfItsWindow) {
  WindowRef window = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewGtkDocumentWindow({120, 120, 420, 620}, window));
  ShowWindow(window);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GtkHostWindowWidget(window)); }));
  NavDialogCreationOptions options{};
  NavGetDefaultDialogCreationOptions(&options);
  options.parentWindow = window;
  options.modality = kWindowModalityWindowModal;
  options.clientName = CFStringMakeConstantUTF8("Review");
  Heard h;
  // The count 2 is what the question reports as "2 documents".
  ASSERT_EQ(noErr, NavCreateAskReviewDocumentsDialog(&options, 2, Proc, &h, &h.dialog));
  // As a sheet, the run returns at once and the answer arrives later through the event loop.
  ASSERT_EQ(noErr, NavDialogRun(h.dialog));
  EXPECT_TRUE(h.actions.empty());  // a sheet: nothing answered yet
  // The timer is added only after the run has returned, and it is served while the test pumps
  // below.
  g_timeout_add(20, Answer, &h);
  ASSERT_TRUE(PumpUntil([&] { return h.terminated; }));
  EXPECT_EQ((std::vector<NavUserAction>{kNavUserActionReviewDocuments}), h.actions);
  EXPECT_EQ("You have 2 documents with unsaved changes. Do you want to review these changes?", h.text);
  EXPECT_EQ((std::vector<std::string>{"Discard Changes", "Cancel", "Review Changes\u2026"}), h.buttons);
  // The message dialog is transient for the document window's GTK toplevel.
  EXPECT_EQ(GTK_WINDOW(GtkHostWindowWidget(window)), h.transientFor);
  DisposeWindow(window);
  Pump();
}

}  // namespace
