/*
 * Tab panes that carry documents, kept in step with the controlling window's document list. Append
 * and Select first run the TTabs behaviour, then list or activate the pane's document with the
 * Controller. Remove and DocumentClosed take the document off that list. A TDocumentPane links to
 * one document: SetDocument makes the pane its owner, Close asks about saving a modified document
 * before going, and Release detaches it and passes it to DocumentClosed. Every pane constructed is
 * kept in a live set, so DocumentGone can clear each pane still pointing at a document being
 * released.
 */
#include "TDocumentTabsUnit.h"

#include <unordered_set>

#include "ApplicationFramework.h"
#include "PascalCarbonCommon.h"
#include "TDocumentListUnit.h"
#include "TFileStampUnit.h"
#include "TNavDialogsUnit.h"
#include "TWindowUnit.h"
#include "plinthora/Plinthora.h"

// ---------------------------------------------------------------------------
// TDocumentTabs

void TDocumentTabs::Create(ControlRef view) { TTabs::Create(view); }

void TDocumentTabs::SetController(TWindow* window) { Controller = window; }

void TDocumentTabs::Append(TTabPane* pane) {
  TTabs::Append(pane);
  // Panes that are not document panes get only the TTabs behaviour.
  auto* documentPane = dynamic_cast<TDocumentPane*>(pane);
  if (Controller != nullptr && Controller->documents != nullptr && documentPane != nullptr &&
      documentPane->document != nullptr) {
    Controller->documents->Append(documentPane->document);
    // The tab selected during the append named it before it was listed.
    if (GetActive() == pane) Select(pane);
  }
}

void TDocumentTabs::Select(TTabPane* pane) {
  TTabs::Select(pane);
  auto* documentPane = dynamic_cast<TDocumentPane*>(pane);
  // The tab is selected even without a controller; only the document bookkeeping is skipped.
  if (Controller == nullptr || documentPane == nullptr || documentPane->document == nullptr) return;
  if (Controller->documents != nullptr) Controller->documents->SetActive(documentPane->document);
  Controller->SetDocument(documentPane->document);
  Controller->UpdateModifiedState();
  // The tab shows its file as another program may have left it.
  FollowFileOnDiskLater(Controller->window);
}

void TDocumentTabs::Remove(TTabPane* pane) {
  auto* documentPane = dynamic_cast<TDocumentPane*>(pane);
  // A document is only taken off the list when both the pane's document and the controller's list
  // exist.
  if (documentPane != nullptr && documentPane->document != nullptr && Controller != nullptr &&
      Controller->documents != nullptr)
    Controller->documents->Remove(documentPane->document);
  if (Controller != nullptr) Controller->UpdateModifiedState();
}

void TDocumentTabs::DocumentClosed(TDocument* document) {
  if (document == nullptr) return;
  if (Controller != nullptr && Controller->documents != nullptr) Controller->documents->Remove(document);
  // The owner is cleared before Release, which frees the document and clears every pane still
  // pointing at it.
  document->SetOwner(nullptr);
  document->Release();
  if (Controller != nullptr) Controller->UpdateModifiedState();
}

TDocumentPane* TDocumentTabs::FindByDocument(TDocument* document) {
  if (TabView == nullptr || document == nullptr) return nullptr;
  const SInt16 count = TabViewGetCount(TabView);
  for (SInt16 i = 1; i <= count; ++i) {
    SInt16 kind = 0;
    // Tabs are numbered from 1, and contexts of panes that are no longer live are skipped.
    void* context = TabViewGetContext(TabView, i, kTabViewActive, kind);
    if (!TTabPaneIsLive(context)) continue;
    auto* pane = dynamic_cast<TDocumentPane*>(static_cast<TTabPane*>(context));
    // Files are compared rather than document pointers, so the first pane in tab order showing the
    // same file is returned.
    if (pane != nullptr && pane->document != nullptr && FSCompareFSRefs(&pane->document->file, &document->file) == noErr)
      return pane;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// TDocumentPane

void TDocumentPane::SetDocument(TDocument* inDocument) {
  document = inDocument;
  if (document == nullptr) return;
  document->SetOwner(this);
  Title = document->name;
  // Without a valid file, FullTitle is empty.
  FullTitle = FSValidFSRef(document->file) ? FSGetFullName(document->file) : std::string();
  Kind = 1;
  Icon = nullptr;
  IconType = 0;
  SetAppearance(Title, nullptr, 0);
}

void TDocumentPane::Load() {
  TTabPane::Load();
  if (document != nullptr) Err = document->Open();
}

void TDocumentPane::Attach(WindowRef window) {
  // The pane's view is created on its first attach.
  if (paneView == nullptr) Create(Resource, NibRef);
  TPane::Attach(window);
  if (document != nullptr) TWindowSetDocument(document, window);
}

void TDocumentPane::Close() {
  if (document != nullptr && document->modified) {
    // Asked first: the answer decides whether the pane goes.
    WindowRef window = document->owner != nullptr ? document->owner->GetViewOwner() : nullptr;
    auto* dialogs = new TNavDialogs();
    dialogs->SetParent(window);
    dialogs->SetAction(kTNavActionClose);
    dialogs->SaveDialog(document);
    // The pane is not released here; the save dialog's close action decides what happens next.
    return;
  }
  ReleaseViewObject();
}

void TDocumentPane::ReleaseViewObject() {
  if (document != nullptr) {
    if (document->owner != nullptr)
      if (WindowRef window = document->owner->GetViewOwner())
        SendHICommand(GetWindowEventTarget(window), kHICommandUpdateModifiedState);
    document->Closed();
  }
  TTabPane::ReleaseViewObject();
}

namespace {
std::unordered_set<TDocumentPane*>& LiveDocumentPanes() {
  static std::unordered_set<TDocumentPane*> panes;
  return panes;
}
}  // namespace

TDocumentPane::TDocumentPane() { LiveDocumentPanes().insert(this); }
TDocumentPane::~TDocumentPane() { LiveDocumentPanes().erase(this); }

void TDocumentPane::DocumentGone(TDocument* document) {
  // This only clears the pointers; the panes themselves stay.
  for (TDocumentPane* pane : LiveDocumentPanes())
    if (pane->document == document) pane->document = nullptr;
}

void TDocumentPane::Release() {
  // The document's close updates the window, which must not find this
  // half-released pane as its active tab.
  Retire();
  if (TDocument* closing = document) {
    // The member is cleared before DocumentClosed runs, so nothing reached through it finds the
    // document on this pane.
    document = nullptr;
    if (auto* documentTabs = dynamic_cast<TDocumentTabs*>(tabs))
      documentTabs->DocumentClosed(closing);
    else if (closing->owner == this)
      closing->SetOwner(nullptr);  // it stays with whoever lists it
  }
  TTabPane::Release();
}

// ---------------------------------------------------------------------------
// TTabDocument

void TTabDocument::SavedAs() {
  auto* pane = dynamic_cast<TTabPane*>(owner);
  // An owner that is not a tab pane leaves the appearance unchanged.
  if (pane == nullptr) return;
  pane->SetFileAppearance(file);
}
