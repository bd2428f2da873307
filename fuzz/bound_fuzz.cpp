// Fuzz target of bound programs: the input stands for an engine program
// file, which `talyxc --bound` cuts to its runnable part, stamps and
// appends an application to.
//
// The image is cut (the ELF reader must take any bytes: what is not a
// well-formed 64-bit ELF file is kept whole, and a cut never grows it) and
// stamped; an image without a stamp of its own gets the engine's stamp
// area appended, as a real engine carries it. A small application is built
// behind the image. The result is then what a bound program's file is: the
// engine opens it from its end and loads it, and the dump reads it back,
// name included.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "codec/stamp.h"
#include "compiler/builder.h"
#include "compiler/dump.h"
#include "compiler/engineimage.h"
#include "compiler/output.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "platform/save.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

namespace {

using fuzzsupport::require;

std::string g_dir;

void quietBox(const std::string&) {}

bool prepare() {
  g_dir = fuzzsupport::scratchDirectory("boundfuzz");
  setenv("PATH", "", 1);
  return true;
}

ApplicationDescription smallApplication() {
  ApplicationDescription d;
  d.styles.push_back(StyleSpec{});
  d.cells.push_back(realCell(1, 1));
  d.cells.push_back(plainLabelCell(2, 1, "bound"));
  d.worksheet.lastColumnInUse = 2;
  d.worksheet.lastRowInUse = 1;
  d.settings = defaultSettings();
  d.writeDataFile = false;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  (void)ready;
  // The ELF reader looks at the headers and their tables; a few hundred
  // kilobytes reach all of it, and larger images only slow the search.
  if (size > 262144) return 0;
  std::vector<uint8_t> image(data, data + size);
  size_t runnable = runnableImageLength(image);
  require(runnable <= image.size());
  stripEngineImage(&image);
  require(image.size() == runnable || image.size() == size);

  std::string error;
  if (!stampEngineImage(&image, "FUZZ", &error)) {
    std::string area = std::string(kStampMarker) + "TALYX+++1";
    image.insert(image.end(), area.begin(), area.end());
    if (!stampEngineImage(&image, "FUZZ", &error)) return 0;   // the input holds a stamp of its own too
  }

  ApplicationDescription d = smallApplication();
  d.executablePrefix = image;
  BuiltApplication built;
  require(buildApplication(d, &built, &error));
  std::string path = g_dir + "/fuzz";
  require(saved(saveFileWhole(path, built.file.data(), built.file.size())));

  std::string dumped;
  require(dumpApplicationFile(path, &dumped, &error));
  require(dumped.find("name = \"FUZZ\"") != std::string::npos);

  fuzzsupport::freshEngine(g_dir);
  setStoreErrorHandler(nullptr);
  setMessageBoxHook(quietBox);
  run.appPath = path;
  run.boundMode = true;
  require(openApplicationChecked(false) == AppResult::kOk);
  require(loadApplicationChecked() == AppResult::kOk);
  std::string problem;
  require(storeCheck(&problem));
  closeApplication();
  return 0;
}
