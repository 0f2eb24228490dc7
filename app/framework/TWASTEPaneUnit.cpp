/*
 * Binds a text-editing view to a pane and to the document it shows. TWASTEPane looks up a text
 * view in the nib window, wraps it in a TWASTEView, and gives that view's controller to a
 * TWASTEDocument. On Attach it makes that text view the pane view and installs a handler that
 * follows owning-window changes and disposal. THIWASTEPane instead builds its own scroll view and
 * text control inside the pane view, reads the controller from the control and hands it to the
 * document. On Release it tells the document the controller is gone before detaching. Create must
 * run before Attach, and before Release.
 */
#include "TWASTEPaneUnit.h"

#include "ApplicationFramework.h"
#include "HIScrollView.h"
#include "PascalCarbonCommon.h"
#include "TDocumentUnit.h"
#include "TWASTEDocumentUnit.h"
#include "TWASTEViewUnit.h"
#include "TWindowUnit.h"
#include "fenwicket/Fenwicket.h"

void TWASTEPane::Create(const Str63& name, IBNibRef nib) {
  TPane::Create(name, nib);
  SetClassString("TWASTEPane");
  // The port is prepared only when the owner is a TWindow; otherwise destination is left as it
  // was, and the next line falls back to GetViewOwner for the view's window.
  if (auto* ownerWindow = dynamic_cast<TWindow*>(owner)) PrepareDestination(ownerWindow->window);
  view = new TWASTEView();
  view->viewWindow = destination != nullptr ? destination : GetViewOwner();
  HIViewRef textView = HIViewFind(kTWASTEViewID, kTWASTEViewSignature, nibWindow);
  if (textView == nullptr) {
    // No text view in the interface file: nothing to bind.
    view->Free();
    view = nullptr;
    return;
  }
  // The controller is read from the view only after Create has bound it to the text view. A
  // document that is not a TWASTEDocument gets no controller.
  view->Create(textView);
  if (auto* text = dynamic_cast<TWASTEDocument*>(document)) {
    text->controller = view->controller;
    view->document = text;
  }
  // Brings the pane's tab forward and puts focus in the text view just bound.
  SelectViewObject();
}

void TWASTEPane::Attach(WindowRef window) {
  Publish(window);
  // When the nib's text view already is the pane view, no handler is reinstalled; only the window
  // fill and the update below run.
  if (HIViewRef textView = HIViewFind(kTWASTEViewID, kTWASTEViewSignature, nibWindow);
      textView != nullptr && textView != paneView) {
    // The text view becomes the pane view; the pane's handler follows it,
    // so the pane still ends with its view.
    if (paneHandler != nullptr) RemoveEventHandler(paneHandler);
    paneHandler = nullptr;
    paneView = textView;
    SetViewObject(reinterpret_cast<HIObjectRef>(paneView));
    SetClassString("TWASTEPane");
    static const EventTypeSpec kPaneEvents[] = {{kEventClassControl, kEventControlDispose},
                                                {kEventClassControl, kEventControlOwningWindowChanged}};
    Err = InstallEventHandler(
        GetControlEventTarget(paneView),
        [](EventHandlerCallRef, EventRef event, void* data) -> OSStatus {
          auto* pane = static_cast<TWASTEPane*>(data);
          // The destination is updated before its port is prepared, so later drawing goes to the
          // new window.
          if (GetEventKind(event) == kEventControlOwningWindowChanged) {
            WindowRef w = NewOwningWindow(event);
            pane->destination = w;
            pane->PrepareDestination(w);
          } else if (GetEventKind(event) == kEventControlDispose) {
            // The pane is marked and released together with its control.
            pane->disposing = true;
            pane->Release();
          }
          // Both events are passed on, so the default handling of disposal and of the window
          // change still runs.
          return eventNotHandledErr;
        },
        2, kPaneEvents, this, &paneHandler);
  }
  FillWindow(window);
  WasteUpdateView(paneView);
}

void TWASTEPane::PrepareDestination(WindowRef window) {
  TPane::PrepareDestination(window);
  SetPortWindowPort(window);
}

void TWASTEPane::SelectViewObject() {
  TTabPane::SelectViewObject();  // its tab comes forward
  // There is nothing to focus when Create found no text view or the view has no controller.
  if (view == nullptr || view->controller == nullptr) return;
  if (HIViewRef textView = WasteGetControllerView(view->controller)) Err = HIViewAdvanceFocus(textView, 0);
}

void TWASTEPane::ReleaseViewObject() {
  // The document stops reading before the base class lets go of the view object.
  if (auto* text = dynamic_cast<TWASTEDocument*>(document)) text->StopReading();
  TDocumentPane::ReleaseViewObject();
}

void TWASTEPane::Release() {
  view = nullptr;  // it ends with its text view
  TDocumentPane::Release();
}

// ---------------------------------------------------------------------------

void THIWASTEPane::Create(const Str63& name, IBNibRef nib) {
  TPane::Create(name, nib);
  // Without a pane view from the base Create, no scroll view or text control is built.
  if (paneView == nullptr) return;
  Err = HIScrollViewCreate(kHIScrollViewOptionsVertScroll | kHIScrollViewOptionsHorizScroll |
                               kHIScrollViewOptionsAllowGrow,
                           &scrollView);
  if (scrollView == nullptr) return;
  HIRect bounds{};
  // The pane view's bounds frame the scroll view and later the text control.
  Err = HIViewGetBounds(paneView, &bounds);
  Err = HIViewAddSubview(paneView, scrollView);
  Err = HIViewSetFrame(scrollView, &bounds);
  HILayoutInfo layout{};
  layout.version = kHILayoutInfoVersionZero;
  // A null view in each binding binds to the superview, so the scroll view follows the pane view's
  // four edges when it is resized.
  layout.binding.left = {nullptr, kHILayoutBindLeft, 0};
  layout.binding.top = {nullptr, kHILayoutBindTop, 0};
  layout.binding.right = {nullptr, kHILayoutBindRight, 0};
  layout.binding.bottom = {nullptr, kHILayoutBindBottom, 0};
  Err = HIViewSetLayoutInfo(scrollView, &layout);
  Err = HIViewSetVisible(scrollView, true);
  HIViewRef textView = nullptr;
  Err = FenwicketCreate(&bounds, 0x00010141, &textView);
  if (textView == nullptr) return;
  Err = HIViewAddSubview(scrollView, textView);
  Err = HIViewSetVisible(textView, true);
  // The controller comes from the control's data; everything below that uses it depends on this
  // call.
  Err = GetControlData(textView, 0, 'cref', sizeof controller, &controller, nullptr);
  if (document != nullptr) {
    // The document gets the controller and this pane as its owner, which Release later checks.
    document->controller = controller;
    document->SetOwner(this);
  }
  // The small system font's size: the text engine's own style stands for
  // the control font of the view.
  const Fixed points = Fixed(10 << 16);
  // 10 << 16 is 10.0 in 16.16 Fixed. It is applied only when a controller was obtained.
  if (controller != nullptr) Err = WESetOneAttribute(0, 0, 'ptsz', &points, sizeof points, controller);
}

void THIWASTEPane::Release() {
  if (document != nullptr) {
    // The document hears that the controller is gone before the pane lets go. Its owner is cleared
    // only if it is still this pane, so a pane that took the document over keeps it.
    document->ControllerGone(controller);
    if (document->owner == this) document->SetOwner(nullptr);
  }
  document = nullptr;
  controller = nullptr;
  TPane::Release();
}
