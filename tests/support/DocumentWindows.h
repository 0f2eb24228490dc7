// The document windows a test opened: their documents' names, and all of
// them closed at the end without a question (their documents taken as saved).
#pragma once

#include <string>
#include <vector>

#include "CFArray.h"
#include "MacWindows.h"
#include "TDocumentListUnit.h"
#include "TDocumentUnit.h"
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
