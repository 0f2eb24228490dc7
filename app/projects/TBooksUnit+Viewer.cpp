// The book viewer: what a search found, above a preview of the chosen
// chapter.
#include <cstring>

#include "ApplicationFramework.h"
#include "CFString.h"
#include "HIView.h"
#include "Icons.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "TBooksUnit.h"
#include "TPreviewPaneUnit.h"
#include "TSourceDocumentUnit.h"
#include "TSplitViewUnit.h"
#include "brackenrow/Brackenrow.h"
#include "plinthora/Plinthora.h"


// ---------------------------------------------------------------------------
// The results

const ChapterInfo* TBookSearchBrowser::ResultOf(void* data, UInt32 dataType) const {
  // Rows hold only an index into results, so this returns null for a null pointer, a row of
  // another type, or an index past the end, as happens for rows left after Clear.
  if (data == nullptr || dataType != kChapterRowType) return nullptr;
  const UInt32 index = static_cast<const ChapterRowData*>(data)->index;
  return index < results.size() ? &results[index] : nullptr;
}

SInt32 TBookSearchBrowser::AddResult(const ChapterInfo& result) {
  // The zeroed row records the index the result is about to take: read before push_back, so the
  // first result gets 0. If the allocation fails, 0 is returned and the result is not added.
  auto* row = reinterpret_cast<ChapterRowData*>(NewPtrClear(sizeof(ChapterRowData)));
  if (row == nullptr) return 0;
  row->index = UInt32(results.size());
  results.push_back(result);
  return NewItem(row, sizeof(ChapterRowData), kChapterRowType, 0);
}

void TBookSearchBrowser::Clear() {
  // The base rows go first; once results is empty, any row index still met makes ResultOf give
  // null, not a read past the end.
  TBrowser::Clear();
  results.clear();
}

void TBookSearchBrowser::ItemNotification(void* data, UInt32 dataType, DataBrowserItemID,
                                          DataBrowserItemNotification message) {
  const ChapterInfo* result = ResultOf(data, dataType);
  // Only selection of one of this list's rows, while the viewer is still live, reaches the
  // preview.
  if (result == nullptr || message != kDataBrowserItemSelected || !TPaneIsLive(viewer)) return;
  // A copy: showing it may refill the list.
  const ChapterInfo chosen = *result;
  viewer->SelectChapter(chosen);
}

namespace {

// The pointer points into the result itself, so it holds only while results is unchanged; columns
// other than the three give null, and callers then set or draw nothing.
const std::string* ColumnText(const ChapterInfo& result, DataBrowserPropertyID property) {
  switch (property) {
    case kBookTitleColumn: return &result.title;
    case kBookBookColumn: return &result.bookTitle;
    case kBookAddressColumn: return &result.address;
    default: return nullptr;
  }
}

}  // namespace

void TBookSearchBrowser::SetItemData(void* data, UInt32 dataType, DataBrowserItemID, DataBrowserPropertyID property,
                                     DataBrowserItemDataRef itemData) {
  const ChapterInfo* result = ResultOf(data, dataType);
  const std::string* text = result != nullptr ? ColumnText(*result, property) : nullptr;
  // A row whose result is gone, or an unknown column, leaves the cell as it is.
  if (text != nullptr) SetBookCellText(itemData, *text);
}

void TBookSearchBrowser::DrawItem(void* data, UInt32 dataType, Boolean container, DataBrowserItemID item,
                                  DataBrowserPropertyID property, DataBrowserItemState state, CGRect bounds,
                                  CGContextRef context) {
  const ChapterInfo* result = ResultOf(data, dataType);
  const std::string* text = result != nullptr ? ColumnText(*result, property) : nullptr;
  if (text == nullptr) return;
  // Only the title column gets the 'ilfi' icon; the other columns get 0.
  DrawBookCell(VIEW, 'macs', property == kBookTitleColumn ? OSType('ilfi') : 0, *text, container, property, item,
               state, bounds, context);
}

// ---------------------------------------------------------------------------
// The viewer

void TBookViewer::Create(const Str63& name, IBNibRef nib) {
  TPane::Create(name, nib);
  SetClassString("TBookViewer");
  // Without the pane's view nothing below is built, and results, preview and split stay as they
  // were.
  if (paneView == nullptr) return;
  ControlRef list = FindBookView(paneView, kBookListSignature, kBookViewID);
  // The list is optional; without it the split view still gets the preview, but no top pane.
  if (list != nullptr) {
    results = new TBookSearchBrowser();
    results->viewer = this;
    results->SetOptions(kBrackenrowAllocateTree | kBrackenrowColorBackground);
    results->Create(list);
  }
  preview = new TPreviewPane();
  preview->SetOwner(this);
  preview->ownsDocument = true;
  preview->Create(kBookPreviewPaneName, nib);
  // A preview whose view was not found is released and dropped, so the split view below gets a
  // null second pane.
  if (preview->paneView == nullptr) {
    preview->Release();
    preview = nullptr;
  }
  if (ControlRef control = FindBookView(paneView, kBookSplitSignature, kBookViewID)) {
    split = new TSplitView();
    split->secondPane = preview;
    split->Create(control);
    // The list on top, the page below.
    if (list != nullptr) split->SetPaneWithHIView(kSplitViewTopPane, list);
  }
}

void TBookViewer::Release() {
  // The list is released only while it is still live; the pointer is cleared either way.
  if (results != nullptr && TBrowser::IsLive(results)) results->Release();
  results = nullptr;
  preview = nullptr;  // ends with its view, in the split view
  split = nullptr;
  TPane::Release();
}

void TBookViewer::Show() {
  // The active non-floating window gets the reference-mode command before the pane is shown; with
  // no such window the pane is still shown.
  if (WindowRef active = ActiveNonFloatingWindow())
    SendHICommand(GetWindowEventTarget(active), kBookCommandReferenceMode);
  // Err keeps the result of showing the view.
  if (paneView != nullptr) Err = HIViewSetVisible(paneView, true);
}

void TBookViewer::SelectChapter(const ChapterInfo& chapter) {
  // A dead preview or a chapter with no address leaves the page as it is.
  if (!TPaneIsLive(preview) || chapter.address.empty()) return;
  // A Str255 holds at most 255 characters, so this is only the short form kept in the document.
  const Str255 shortURL(chapter.address.c_str());
  // An open URL document is reused by changing its url; any other document is replaced by a new
  // URL document.
  if (auto* page = dynamic_cast<TURLDocument*>(preview->document)) {
    page->url = shortURL;
  } else {
    auto* made = new TURLDocument();
    made->CreateWithURL(shortURL);
    TDocument* old = preview->document;
    preview->SetDocument(made);
    // The old document is released only after the preview holds the new one.
    if (old != nullptr && old != made) old->Release();
  }
  // The whole address, however long.
  preview->SetWholeURL(chapter.address);
  // Loading comes last, once both the document's url and the whole address are set.
  preview->Load();
}

TBookViewer* CreateBookViewer(WindowRef window) {
  return CreateBooksPane<TBookViewer>(kBookViewerPaneName, window);
}
