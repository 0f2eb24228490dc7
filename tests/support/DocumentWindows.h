// The document windows a test opened: their documents' names, the review
// sheet shown over them, and all of them closed at the end without a question
// (their documents taken as saved).
#pragma once

#include <string>
#include <vector>

#include "CFArray.h"
#include "MacWindows.h"
#include "TDocumentListUnit.h"
#include "TDocumentUnit.h"
#include "TReviewFilesWindowUnit.h"
#include "TWindowUnit.h"

inline TDocument* WindowDocument(TWindow* window, SInt16 i) {
  return static_cast<TDocument*>(const_cast<void*>(CFArrayGetValueAtIndex(window->documents->documents, i)));
}

inline std::vector<std::string> DocumentNames(TWindow* window) {
  std::vector<std::string> names;
  for (SInt16 i = 0; window->documents != nullptr && i < window->documents->GetCount(); ++i)
    names.push_back(WindowDocument(window, i)->name.str());
  return names;
}

// The review sheet on show, or nil.
inline TReviewFilesWindow* ShownReviewSheet() {
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
    WindowClass windowClass = 0;
    GetWindowClass(w, &windowClass);
    if (windowClass == kSheetWindowClass && IsWindowVisible(w))
      return dynamic_cast<TReviewFilesWindow*>(GetWindowObject(w));
  }
  return nullptr;
}

inline void CloseDocumentWindowsUnasked() {
  for (WindowRef w = GetFrontWindowOfClass(kDocumentWindowClass, false); w != nullptr;
       w = GetFrontWindowOfClass(kDocumentWindowClass, false)) {
    if (TWindow* object = GetWindowObject(w)) {
      for (SInt16 i = 0; object->documents != nullptr && i < object->documents->GetCount(); ++i)
        WindowDocument(object, i)->modified = false;
      object->Remove();
    } else {
      DisposeWindow(w);
    }
  }
}
