// An editor window in the headless host, as the tests of the editor pane and
// the panes under it set it up: the file system's index in a scratch folder,
// the window from an interface file with the find object the pane asks it
// for, and an editor pane over one document, filling the window.
//
// A test fixture derives from it beside ::testing::Test and wraps the steps
// in ASSERT_NO_FATAL_FAILURE, so that a step that fails ends the set-up.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <initializer_list>
#include <string>

#include "ApplicationResources.h"
#include "Files.h"
#include "HeadlessHost.h"
#include "TDocumentListUnit.h"
#include "TEditorPaneUnit.h"
#include "TFileSystemUnit.h"
#include "TFindUnit.h"
#include "TSplitViewUnit.h"
#include "TSyntaxCollectionUnit.h"
#include "TWASTEDocumentUnit.h"
#include "TWindowUnit.h"
#include "plinthora/Plinthora.h"

inline FSRef RefOf(const std::string& path) {
  FSRef ref{};
  FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
  return ref;
}

// A collection with the languages named loaded; the caller keeps it for the run.
inline TSyntaxCollection* LoadLanguages(std::initializer_list<const char*> languages) {
  TSyntaxCollection* collection = CreateSyntaxCollection(nullptr);
  for (const char* language : languages) collection->LoadLibrary(language);
  return collection;
}

struct EditorPaneWindow {
  TWindow* window = nullptr;
  TFind* find = nullptr;
  TEditorPane* pane = nullptr;
  TWASTEDocument* document = nullptr;

  // The virtual clock and the view classes an editor pane is made of.
  static void RegisterPaneClasses() {
    HeadlessUseVirtualClock(true);
    RegisterWasteClass();
    RegisterToolbarViewClass();
    RegisterSplitViewClass();
  }

  // The file system indexed in FOLDER/index over LANGUAGES, and the window
  // "Pane Editor Window" of NIB, shown, with its find object.
  void OpenWindow(const std::string& folder, TSyntaxCollection* languages, IBNibRef nib) {
    mkdir((folder + "/index").c_str(), 0700);
    AppResources->FileSystem = CreateFileSystem(RefOf(folder + "/index"), languages, nullptr);
    window = new TWindow();
    window->Create("Pane Editor Window", nib);
    ASSERT_NE(window->window, nullptr);
    window->Show();
    find = new TFind();
    find->SetWindow(window);
    window->SetProperty('QURY', find, sizeof find);
  }

  void CloseWindow() {
    SInt32 status = 0;
    window->Close(status);
    find->Release();
    AppResources->FileSystem->Release();
    AppResources->FileSystem = nullptr;
  }

  // An editor pane of NIB over DOC, filling the window, DOC the window's
  // active document.
  void OpenPane(TWASTEDocument* doc, IBNibRef nib) {
    document = doc;
    pane = new TEditorPane();
    pane->SetDocument(document);
    pane->SetOwner(window);
    pane->Create(kEditorPaneNibName, nib);
    ASSERT_NE(pane->editor, nullptr);
    pane->Attach(window->window);
    window->documents->Append(document);
    window->documents->SetActive(document);
  }
};
