// Fuzz targets that make the program's windows and panes: the set-up the
// program itself does at start-up before it shows any.
#pragma once

#include "ApplicationFramework.h"
#include "FuzzSupport.h"
#include "IBCarbonRuntime.h"
#include "TConsoleUnit.h"
#include "TDemoApplicationUnit.h"

namespace fuzz {

// The scratch set-up, then the view classes of the interface files, as at
// start-up; with OPEN_MAIN also the program's own interface file, in
// ApplicationNib.
inline void SetUpInterface(bool openMain) {
  SetUp();
  LoadFrameworks();
  RegisterConsoleClass();
  if (openMain && CreateNibReference(CFStringMakeConstantUTF8("main"), &ApplicationNib) != noErr)
    Fail("the program's interface file");
}

}  // namespace fuzz
