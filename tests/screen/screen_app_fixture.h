// An application-file test with the screen's own state reset around it:
// display switches, layout, windows, the text mode, worksheet values and
// settings, so that painting and panel tests start from the same screen.
#pragma once

#include "compiler/app_fixture.h"
#include "platform/screen.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/window.h"
#include "store/intl.h"
#include "store/settings.h"

class ScreenAppTest : public apptest::AppFileTest {
 protected:
  void SetUp() override {
    AppFileTest::SetUp();
    resetInternationalSettings();
    resetScreenState();
  }
  void TearDown() override {
    resetScreenState();
    screenSetMode(25);
    resetWorksheetValues();
    appSettings = defaultSettings();
    AppFileTest::TearDown();
  }
  static void resetScreenState() {
    displaySwitches = DisplaySwitches{};
    screenLayout = ScreenLayout{};
    resetWindows();
  }
};
