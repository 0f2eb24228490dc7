// The review sheet on a real (virtual) display: a window closed with two
// modified documents shows the sheet over it, listing both with their
// icons, names and folders; its screenshot goes to build/review-files.png.
// Don't Save then takes the sheet and the window down.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cairo.h>

#include <fstream>
#include <string>

#include "CFBundle.h"
#include "CFURL.h"
#include "DocumentWindows.h"
#include "GtkTestEvents.h"
#include "Host.h"
#include "TDocumentListUnit.h"
#include "TDocumentUnit.h"
#include "TReviewFilesWindowUnit.h"
#include "TWindowUnit.h"
#include "gtk/GtkHost.h"
#include "TestNib.h"
#include "CommandEvents.h"

namespace {

IBNibRef FrameworkNib() { return TestNib("framework/fixtures", "Framework"); }

TEST(GtkReviewFilesTest, TheReviewSheetListsTheModifiedDocuments) {
  ASSERT_EQ(kHostGtk, HostInitialize(nullptr, nullptr));
  // g_mkdtemp fills in the XXXXXX in place, so the template has to be a writable array rather than
  // a string literal; the folder it makes is removed with rm -rf at the end.
  char templ[] = "/tmp/qvreviewXXXXXX";
  const std::string dir = g_mkdtemp(templ);
  auto* owner = new TWindow();
  owner->Create("Document", FrameworkNib());
  ASSERT_NE(nullptr, owner->window);
  // Each name gets a real file on disk before FSPathMakeRef runs, because a ref can only be made
  // for a path that exists.
  for (const char* name : {"index.php", "style.css"}) {
    std::ofstream(dir + "/" + name) << "text";
    auto* document = new TDocument();
    FSRef ref{};
    ASSERT_EQ(noErr, FSPathMakeRef(reinterpret_cast<const UInt8*>((dir + "/" + name).c_str()), &ref, nullptr));
    document->Create(ref);
    document->name = name;
    owner->AppendDocument(document);
    // Both documents are marked modified, so GetDirtyDocuments returns two of them and the sheet
    // lists two rows.
    document->modified = true;
  }
  SetWindowModified(owner->window, true);
  owner->Show();
  // PumpUntil runs the GTK loop until the owner's widget is mapped, and the assertion fails if
  // that never happens.
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GtkHostWindowWidget(owner->window)); }));
  // The WindowRef is kept here because Don't Save takes the owner down, and the last check
  // confirms that this ref no longer maps to a window object.
  WindowRef ownerWindow = owner->window;
  TReviewFilesWindowUnit::OpenReviewFilesDialog(owner, kReviewActionCloseEvent, owner->documents->GetDirtyDocuments(),
                                                nullptr, nullptr);
  TReviewFilesWindow* sheet = ShownReviewSheet();
  ASSERT_NE(nullptr, sheet);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GtkHostWindowWidget(sheet->window)); }));
  const DataBrowserItemID first = 10001;
  SetDataBrowserSelectedItems(sheet->browser->VIEW, 1, &first, kDataBrowserItemsAssign);
  Pump();
  const std::string path = std::string(QUORVEL_TEST_OUTPUT_DIR) + "/review-files.png";
  // The screenshot is read back from the PNG, and a width over 400 shows that the sheet actually
  // drew.
  ASSERT_EQ(noErr, GtkHostWriteScreenshot(sheet->window, path));
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(png));
  EXPECT_GT(cairo_image_surface_get_width(png), 400);
  cairo_surface_destroy(png);

  // The sheet was opened for a close event, so Don't Save is expected to remove both the sheet and
  // its owner window.
  EXPECT_EQ(noErr, ProcessCommandID(sheet, kHICommandReviewDontSave));
  Pump();
  EXPECT_EQ(nullptr, ShownReviewSheet());
  EXPECT_EQ(nullptr, GetWindowObject(ownerWindow));
  ASSERT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
}

}  // namespace
