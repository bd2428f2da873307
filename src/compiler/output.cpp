// Writing the compiler's output files.
#include "compiler/output.h"

#include <fstream>
#include <iterator>

#include "compiler/engineimage.h"
#include "exchange/wk1.h"
#include "platform/files.h"
#include "codec/stamp.h"
#include "platform/save.h"

namespace {

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// The initial data file: the saved range covers the used area, so that a
// reload places every value where it was; compressed and scrambled as the
// application's settings say for its name.
std::vector<uint8_t> initialDataImage(const ApplicationDescription& d, const std::string& dataPath) {
  CellRange saved{1, 1, d.worksheet.lastColumnInUse, d.worksheet.lastRowInUse};
  return initialDataFileBytes(dataPath, d.initialValues, saved, d.settings);
}

struct OutputFile {
  std::string path;
  const std::vector<uint8_t>* bytes;
  bool executable;
};

// Writes every file under a temporary name first and renames them over
// their targets only when all are complete, so that a failure leaves every
// old file as it was.
bool writeOutputs(const std::vector<OutputFile>& files, std::string* error, bool* notWritten) {
  if (notWritten) *notWritten = true;
  SaveSet set;
  for (const OutputFile& f : files) {
    SaveOptions options;
    options.executable = f.executable;
    int index = saveSetAdd(&set, f.path, options);
    if (index < 0 || !saveSetWrite(&set, index, f.bytes->data(), f.bytes->size()))
      return fail(error, saveFailureText(set.result));
  }
  SaveResult result = saveSetCommit(&set);
  if (!saved(result)) return fail(error, saveFailureText(result));
  if (notWritten) *notWritten = false;
  return true;
}

// The help file beside the program or application file at `path`, when
// the description has help screens.
void addHelpFile(const ApplicationDescription& d, const std::string& path, std::vector<uint8_t>* help,
                 std::vector<OutputFile>* files) {
  if (d.helpScreens.empty() || d.layoutTexts.helpFileName.empty()) return;
  *help = writeHelpFile(d.helpScreens);
  files->push_back({helpFilePathFor(d, path), help, false});
}

}  // namespace

std::string helpFilePathFor(const ApplicationDescription& d, const std::string& path) {
  return pathJoin(pathDirectory(path), d.layoutTexts.helpFileName);
}

bool writeCompiledApplication(const ApplicationDescription& d, const std::string& path, std::string* error,
                              bool* notWritten) {
  if (notWritten) *notWritten = false;
  BuiltApplication built;
  if (!buildApplication(d, &built, error)) return false;
  // Everything is built before the first file is written.
  std::string dataPath = dataFilePathFor(d, path);
  std::vector<uint8_t> data = initialDataImage(d, dataPath);
  std::vector<OutputFile> files{{path, &built.file, false}};
  if (d.companion) files.push_back({pathJoin(pathDirectory(path), d.companionName), &built.companionFile, false});
  if (d.writeDataFile) files.push_back({dataPath, &data, false});
  std::vector<uint8_t> help;
  addHelpFile(d, path, &help, &files);
  return writeOutputs(files, error, notWritten);
}

bool stampEngineImage(std::vector<uint8_t>* image, const std::string& name, std::string* error) {
  if (name.empty() || name.size() > size_t(kStampNameLength)) return fail(error, "the program name has 1 to 8 characters");
  std::string_view bytes(reinterpret_cast<const char*>(image->data()), image->size());
  size_t field = findStampField(bytes);
  if (field == kStampTwice) return fail(error, "the engine program has more than one program stamp");
  if (field == std::string_view::npos) return fail(error, "the engine program has no program stamp");
  std::string padded = name + std::string(size_t(kStampNameLength) - name.size(), '+');
  for (size_t i = 0; i < padded.size(); ++i) (*image)[field + i] = uint8_t(padded[i]);
  (*image)[field + size_t(kStampNameLength)] = '0';
  return true;
}

bool writeBoundProgram(const ApplicationDescription& description, const std::string& enginePath,
                       const std::string& name, const std::string& path, std::string* error, bool* notWritten) {
  if (notWritten) *notWritten = false;
  std::ifstream in(enginePath, std::ios::binary);
  if (!in) return fail(error, "cannot read the engine program " + enginePath);
  std::vector<uint8_t> engine((std::istreambuf_iterator<char>(in)), {});
  // Debug information and symbols stay behind: they would be most of the
  // program, and a copy of the marker among them would look like a stamp.
  stripEngineImage(&engine);
  if (!stampEngineImage(&engine, name, error)) return false;
  ApplicationDescription d = description;
  d.executablePrefix = std::move(engine);
  BuiltApplication built;
  if (!buildApplication(d, &built, error)) return false;
  std::string dataPath = dataFilePathFor(d, pathJoin(pathDirectory(path), name));
  std::vector<uint8_t> data = initialDataImage(d, dataPath);
  std::vector<OutputFile> files{{path, &built.file, true}};
  if (d.writeDataFile) files.push_back({dataPath, &data, false});
  std::vector<uint8_t> help;
  addHelpFile(d, path, &help, &files);
  return writeOutputs(files, error, notWritten);
}

std::string defaultProgramName(const std::string& outputPath) {
  std::string_view name = pathName(outputPath);
  std::string_view ext = pathExtension(outputPath);
  std::string base(name.substr(0, ext.empty() ? name.size() : name.size() - ext.size() - 1));
  std::string out;
  for (char c : base) {
    if (out.size() == size_t(kStampNameLength)) break;
    if (c == '+' || c == ' ') continue;
    out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  return out;
}
