// Pictures and views of the desktop tests: files in the build folder for a
// person to look at, what a picture holds, a window shown and mapped, a view
// found by its id, and the editor window put together as the program does.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GtkTestEvents.h"
#include "HIView.h"
#include "MacWindows.h"
#include "TPaneUnit.h"
#include "TSplitViewUnit.h"
#include "TWASTEPaneUnit.h"
#include "TWASTEViewUnit.h"
#include "TWindowUnit.h"
#include "fenwicket/Fenwicket.h"
#include "gtk/GtkHost.h"
#include "plinthora/Plinthora.h"

// A file of that name in the build folder.
inline std::string Output(const std::string& name) { return std::string(QUORVEL_TEST_OUTPUT_DIR) + "/" + name; }

// The view of that id below ROOT, or nullptr.
inline HIViewRef Find(HIViewRef root, OSType signature, SInt32 id) {
  HIViewRef view = nullptr;
  if (root != nullptr) HIViewFindByID(root, HIViewID{signature, id}, &view);
  return view;
}

// A picture's width and height, and whether it holds more than one colour
// (looked at every STEP pixels across and down).
struct Shot {
  int width = 0, height = 0;
  bool varied = false;
};

inline Shot ReadShot(const std::string& file, int step) {
  Shot shot;
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(png)) << file;
  shot.width = cairo_image_surface_get_width(png);
  shot.height = cairo_image_surface_get_height(png);
  const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png));
  const int stride = cairo_image_surface_get_stride(png) / 4;
  for (int y = 0; y < shot.height && !shot.varied; y += step)
    for (int x = 0; x < shot.width; x += step)
      if (data[y * stride + x] != data[0]) shot.varied = true;
  cairo_surface_destroy(png);
  return shot;
}

// Draws the widget, as it is now, into the file NAME of the build folder.
inline void WriteWidgetShot(GtkWidget* widget, const std::string& name) {
  const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
  ASSERT_GT(width, 1);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(surface, Output(name).c_str()));
  cairo_surface_destroy(surface);
}

// Whether a dialog may be read and answered: it is mapped with a size and
// has had one more turn of the loop (DRAWN, false at first) to draw once.
inline bool DrawnOnce(GtkWidget* dialog, bool& drawn) {
  if (dialog == nullptr || !gtk_widget_get_mapped(dialog) || gtk_widget_get_allocated_width(dialog) <= 1) return false;
  if (!drawn) {
    drawn = true;
    return false;
  }
  return true;
}

// A message dialog's text, and the labels of its buttons in order.
inline void ReadMessageDialog(GtkWidget* dialog, std::string& text, std::vector<std::string>& buttons) {
  gchar* said = nullptr;
  g_object_get(dialog, "text", &said, nullptr);
  text = said ? said : "";
  g_free(said);
  // A message dialog keeps its buttons in the action area, which GTK 3 still
  // gives but marks as going.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
  G_GNUC_END_IGNORE_DEPRECATIONS
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* b = children; b; b = b->next)
    if (GTK_IS_BUTTON(b->data)) buttons.push_back(gtk_button_get_label(GTK_BUTTON(b->data)));
  g_list_free(children);
}

// The view classes of the editor's windows on the display, and the custom
// buttons' pictures.
inline void RegisterEditorViewClasses() {
  RegisterWasteClass();
  RegisterSplitViewClass();
  RegisterToolbarViewClass();
  RegisterTabViewClass();
  HICustomButtonLoadImages();
}

// Shows the window (a TWindow or one of its kind) and waits until the
// display has it mapped.
template <class Window>
WindowRef ShowAndWait(Window* window) {
  window->Show();
  GtkWidget* top = GtkHostWindowWidget(window->window);
  EXPECT_TRUE(PumpUntil([&] { return top && gtk_widget_get_mapped(top); }));
  Pump();
  return window->window;
}

// The source pane of NIB as the editor shows it: monospaced, with line
// numbers and a gutter, holding TEXT.
inline TWASTEPane* SourceTextPane(IBNibRef nib, const char* text) {
  auto* pane = new TWASTEPane();
  pane->Create("Source Pane (Alt 1)", nib);
  EXPECT_NE(pane->view, nullptr);
  if (pane->view == nullptr) return pane;
  pane->view->SetStyle("Monospace", 12);
  pane->view->ChangeOptions(WasteOption(kWasteViewDrawLineNumbers) | WasteOption(kWasteViewDrawGutter), false);
  CFStringRef string = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  pane->view->SetText(string);
  CFRelease(string);
  return pane;
}

// The editor window of NIB titled TITLE, with its editor pane in it: the
// pane's split view, or nullptr (and a failed check) where the window did not
// open.
inline TSplitView* EditorWindowSplit(IBNibRef nib, CFStringRef title, TWindow*& window) {
  window = new TWindow();
  window->Create("EditorWindow", nib);
  EXPECT_NE(window->window, nullptr);
  if (window->window == nullptr) return nullptr;
  SetWindowTitleWithCFString(window->window, title);
  auto* editorPane = new TPane();
  editorPane->Create("Editor Pane", nib);
  editorPane->Attach(window->window);
  auto* split = new TSplitView();
  split->Create(Find(editorPane->paneView, 'SPLT', 128));
  return split;
}

// Shows the window with the split's first pane over the rest, POSITION high,
// once the splitter has moved into place.
inline WindowRef ShowWithLowerPane(TWindow* window, TSplitView* split, const char* kind, SInt16 position) {
  split->SetKind(kind);
  split->SetLimit(CFRangeMake(-1, 0));
  split->SetPosition(position);
  split->SetVisible(0);
  WindowRef w = ShowAndWait(window);
  // A splitter animates into place: wait for it.
  PumpUntil([&] { return split->GetPosition() == position; });
  return w;
}
