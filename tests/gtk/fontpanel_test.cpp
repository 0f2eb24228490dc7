// The font panel on a real (virtual) display: a font chooser dialog over the
// active window, not modal, showing the font it was given, that reports each
// font chosen in it at once and its closing to the application.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "CarbonEvents.h"
#include "FontEvents.h"
#include "FontPanel.h"
#include "GtkDocumentWindow.h"
#include "GtkScreens.h"
#include "Host.h"
#include "MacWindows.h"
#include "gtk/GtkHost.h"

namespace {

TEST(GtkFontPanelTest, AChooserOverTheWindowReportsEachPickAndItsClosing) {
  WindowRef window = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewGtkDocumentWindow({100, 100, 300, 420}, window));
  ShowWindow(window);
  SelectWindow(window);
  Pump();

  std::vector<HeardFontEvent> heard;
  const EventTypeSpec types[] = {{kEventClassFont, kEventFontSelection}, {kEventClassFont, kEventFontPanelClosed}};
  EventHandlerRef handler = nullptr;
  ASSERT_EQ(noErr, InstallEventHandler(GetApplicationEventTarget(), RecordFontEvent, 2, types, &heard, &handler));

  const unsigned char mono[] = "\x10" "DejaVu Sans Mono";
  FontSelectionQDStyle start{kFontSelectionQDStyleVersionZero, {FMGetFontFamilyFromName(mono), 0}, 15, false, 0, {}};
  ASSERT_EQ(noErr, SetFontInfoForSelection(kFontSelectionQDType, 1, &start, nullptr));
  ASSERT_EQ(noErr, FPShowHideFontPanel());
  EXPECT_TRUE(FPIsFontPanelVisible());
  GtkWidget* dialog = GtkHostFontWidget();
  ASSERT_NE(nullptr, dialog);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(dialog) && gtk_widget_get_allocated_width(dialog) > 1; }));
  Pump();
  // Over the active window and not modal: the user goes on typing in it.
  EXPECT_EQ(GTK_WINDOW(GtkHostWindowWidget(window)), gtk_window_get_transient_for(GTK_WINDOW(dialog)));
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  gchar* shown = gtk_font_chooser_get_font(GTK_FONT_CHOOSER(dialog));
  EXPECT_STREQ("DejaVu Sans Mono 15", shown);
  g_free(shown);
  EXPECT_TRUE(heard.empty());  // showing the given font is no pick
  WriteWidgetShot(dialog, "gtk-fontpanel.png");

  // Each font chosen is reported at once, while the panel stays up.
  gtk_font_chooser_set_font(GTK_FONT_CHOOSER(dialog), "DejaVu Serif Bold 17");
  Pump();
  ASSERT_EQ(1u, heard.size());
  ExpectFontPick(heard[0], "DejaVu Serif", 1, 17);
  EXPECT_TRUE(FPIsFontPanelVisible());

  // The program changing the shown font is no pick either.
  start.size = 20;
  ASSERT_EQ(noErr, SetFontInfoForSelection(kFontSelectionQDType, 1, &start, nullptr));
  EXPECT_EQ(1u, heard.size());

  // Closing it (the dialog's Cancel) is reported once, and it is gone.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  Pump();
  ASSERT_EQ(2u, heard.size());
  EXPECT_EQ(UInt32(kEventFontPanelClosed), heard[1].kind);
  EXPECT_FALSE(FPIsFontPanelVisible());
  EXPECT_EQ(nullptr, GtkHostFontWidget());

  // Shown again and hidden by the program: closed is reported as well.
  ASSERT_EQ(noErr, FPShowHideFontPanel());
  ASSERT_NE(nullptr, GtkHostFontWidget());
  ASSERT_EQ(noErr, FPShowHideFontPanel());
  EXPECT_EQ(nullptr, GtkHostFontWidget());
  ASSERT_EQ(3u, heard.size());
  EXPECT_EQ(UInt32(kEventFontPanelClosed), heard[2].kind);

  RemoveEventHandler(handler);
  DisposeWindow(window);
}

}  // namespace
