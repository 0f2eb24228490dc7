/*
 * Decides which files' languages have their checker messages listed, and lays out the project
 * pane's toolbar and tree.
 */
#include "QVGlobals.h"

#include "HIView.h"
#include "PascalCarbonCommon.h"
#include "TSyntaxCollectionUnit.h"
#include "plinthora/Plinthora.h"

Str63 GetSupportedScriptLanguage(const Str63& fileName) {
  const Str63 language = GetSupportedFileLanguage(fileName);
  // HTML is checked by tidy, whose messages are listed like an interpreter's.
  if (language == "php" || language == "perl" || language == "ruby" || language == "html") return language;
  // Any other language, or none, gives an empty name.
  return Str63();
}

void ResizeProjectPane(WindowRef window) {
  if (window == nullptr) return;
  if (HIViewRef toolbar = HIViewFind(129, 'TOOL', window)) {
    HIRect frame{};
    HIViewGetFrame(toolbar, &frame);
    frame.size.height = 18;
    HIViewSetFrame(toolbar, &frame);
    ToolbarSetStyle(toolbar, "light-gray");
  }
  if (HIViewRef tree = HIViewFind(128, 'BROW', window)) {
    HIRect frame{};
    HIViewGetFrame(tree, &frame);
    // Moving the tree up by 2 and growing it by 2 keeps its bottom edge where it was.
    frame.origin.y -= 2;
    frame.size.height += 2;
    HIViewSetFrame(tree, &frame);
  }
}
