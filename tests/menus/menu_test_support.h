// What the tests of the menu and dialog engine on the headless screen
// share: a fresh 25-row screen with the panel, the window stack, the menu
// settings and the scripted keyboard, and a resource made from a tree of
// items (with named menus) as the loader resolves it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/menutree.h"
#include "macro/keyscript.h"
#include "macro/nextkey.h"
#include "menus/boxes.h"
#include "menus/engine.h"
#include "menus/resource.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/panel.h"
#include "store/settings.h"

namespace menutestsupport {

inline void freshMenuScreen() {
  screenOpen(&kHeadlessBackend);
  screenSetMode(25);
  screenLayout = ScreenLayout{};
  resetPanel();
  resetWindowStack();
  resetMenuSettings();
  activateColourSet(defaultSettings(), ColourSet::kAlternative);
  keyboardUseSource(&kScriptSource);
  scriptKeysClear();
  resetKeyFetch();
}

inline void loadMenuTree(const std::vector<MenuTreeItem>& top, const std::vector<NamedMenu>& named = {}) {
  std::vector<MenuRecordFields> records;
  std::vector<uint8_t> pool;
  std::string error;
  ASSERT_TRUE(menuRecordsFromTree(top, named, &records, &pool, &error)) << error;
  std::vector<uint8_t> packed(records.size() * kMenuRecordBytes);
  for (size_t i = 0; i < records.size(); ++i) packMenuRecord(records[i], packed.data() + i * kMenuRecordBytes);
  ASSERT_TRUE(resolveMenuResource(&menuResource, packed.data(), records.size(), pool.data(), pool.size(), &error))
      << error;
}

}  // namespace menutestsupport
