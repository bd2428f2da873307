// The decoded program against the plain interpreter: random sheets of
// random formulas over random cells (numbers, longs, texts, blanks, NA,
// ERR, ranges, control flow, stores into other cells), recalculated in
// full and selectively (also with the selective run past an overflow of
// the changed lists), must leave every cell the same to the last bit.
#include <algorithm>
#include <bit>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "formula/decoded.h"
#include "functions/functions.h"
#include "recalc_fixture.h"

namespace formulatest {
namespace {

constexpr int kInputRows = 20;    // A1..A20
constexpr int kFormulaRows = 30;  // B1..B30, C1..C30
constexpr int kStoreRows = 6;     // E1..E6, written by StoreCell

std::string name(char column, int row) { return std::string(1, column) + std::to_string(row); }

// One random sheet: its formulas and, per scenario step, its inputs.
class SheetMaker {
 public:
  // Every third sheet stores into other cells (which keeps the selective
  // run past an overflow from being used on it).
  // and every third reads range register 1 where its unit did not load
  // it (what the unit before left there).
  explicit SheetMaker(unsigned seed) : random_(seed), stores_(seed % 3 == 0), leaks_(seed % 3 == 2) {}

  int pick(int n) { return int(random_() % unsigned(n)); }
  bool chance(int percent) { return pick(100) < percent; }

  std::string anyCell() {
    int which = pick(10);
    if (which < 5) return name('A', 1 + pick(kInputRows));
    if (which < 9) return name(char('B' + pick(2)), 1 + pick(kFormulaRows));
    return name('E', 1 + pick(kStoreRows));
  }
  std::string anyRange() {
    char column = "ABCE"[pick(4)];
    int first = 1 + pick(kInputRows);
    int last = chance(20) ? 0 : first + pick(8);   // 0: through the last row in use
    return name(column, first) + ".." + name(char(column + pick(2)), last);
  }
  std::string constant() {
    switch (pick(6)) {
      case 0: return "Int " + std::to_string(pick(70000) % 32768 - 100);
      case 1: return "Real " + std::to_string(double(pick(2000)) / 8 - 50);
      case 2: return "Long " + std::to_string(int32_t(random_()));
      case 3: return std::string("Str '") + "xyzAB"[pick(5)] + "'";
      case 4: return "Na";
      default: return "Err";
    }
  }

  std::string leaf() {
    switch (pick(9)) {
      case 0:
      case 1: return "Cell " + anyCell();
      case 2: return "CellArith " + anyCell();
      case 3: return constant();
      case 4: return "SumAccumulator Range " + anyRange() + " SumRange Sum";
      case 5: return std::string("MaxAccumulator Range ") + anyRange() + (chance(50) ? " MaxRange Max" : " MinRange Min");
      case 6:
        return "SumAccumulator SumCell " + anyCell() + (leaks_ ? "" : " Range " + anyRange()) + " CountRange Count";
      case 7: return "SumAccumulator Range " + anyRange() + " VarRange Avg";
      default: return "Rand IntMultiply 0";
    }
  }

  std::string expression(int depth) {
    if (depth == 0 || chance(25)) return leaf();
    static const char* binary[] = {"Add", "Subtract", "Multiply", "Divide", "Power", "Equal",
                                   "Less", "Greater", "Concat", "And", "Or", "SwapSubtract"};
    static const char* fused[] = {"CellAdd", "CellMultiply", "CellLess", "CellConcat", "CellDivide",
                                  "CellSwapSubtract", "CellAnd"};
    static const char* unary[] = {"Negate", "Not", "IsErr", "IsNa", "Abs", "IntPart", "Truth",
                                  "ToLong", "ToReal", "ToInteger", "Sqrt", "Length"};
    switch (pick(9)) {
      case 0:
      case 1: return expression(depth - 1) + " " + expression(depth - 1) + " " + binary[pick(12)];
      case 2: return expression(depth - 1) + " " + fused[pick(7)] + " " + anyCell();
      case 3: {
        static const char* constantForms[] = {"IntAdd 3", "IntMultiply 2", "RealAdd 0.5", "IntGreater 10",
                                              "StrConcat 'v'", "RealMultiply 1.5", "IntSubtract 1", "IntDivide 0"};
        return expression(depth - 1) + " " + constantForms[pick(8)];
      }
      case 4: return expression(depth - 1) + " " + unary[pick(12)];
      case 5:
        return expression(depth - 1) + " " + expression(depth - 1) + " " + expression(depth - 1) + " If";
      case 6: return expression(depth - 1) + " Int " + std::to_string(pick(4)) + " Round";
      case 7: {
        std::string n = std::to_string(labels_++);
        return expression(depth - 1) + " JumpIfFalse le" + n + " " + expression(depth - 1) + " Jump ld" +
               n + " le" + n + ": " + expression(depth - 1) + " ld" + n + ":";
      }
      default: {
        if (stores_ && chance(50)) return expression(depth - 1) + " StoreCell " + name('E', 1 + pick(kStoreRows));
        std::string n = std::to_string(labels_++);
        return expression(depth - 1) + " Choose 2 la" + n + " lb" + n + " ld" + n + " la" + n + ": " +
               expression(depth - 1) + " Jump ld" + n + " lb" + n + ": " + expression(depth - 1) + " ld" + n + ":";
      }
    }
  }

  std::vector<FormulaRecord> formulas() {
    std::vector<FormulaRecord> list;
    for (int row = 1; row <= kFormulaRows; ++row) {
      for (char column : {'B', 'C'}) {
        std::string code;
        switch (pick(20)) {
          case 0: code = "Int 1 Int 2"; break;   // two values: ERR
          case 1: code = "Add"; break;           // too few values: ERR
          case 2:   // the same after steps that leave range register 1 loaded
            code = "Range " + anyRange() + " Cell " + anyCell() + " RealAdd 0.25 IntMultiply 3 Add";
            break;
          default: code = expression(1 + pick(3)); break;
        }
        bool integerMode = chance(20);
        std::string target = name(column, row);
        sources[target] = code + (integerMode ? " (integer mode)" : "");
        if (chance(5)) {
          list.push_back(FormulaRecord{cellNamed(target).column, cellNamed(target).row,
                                       singleReferenceUnit(target, anyCell(), integerMode)});
          continue;
        }
        list.push_back(FormulaTest::formula(target, code, integerMode));
      }
    }
    // Mostly in row order, with some units moved, so that some formulas
    // read cells computed later in the program.
    for (int i = 0; i < 6; ++i) std::swap(list[size_t(pick(int(list.size())))], list[size_t(pick(int(list.size())))]);
    return list;
  }

  std::mt19937 random_;
  bool stores_, leaks_;
  int labels_ = 0;
  std::map<std::string, std::string> sources;   // for the failure messages
};

// A cell's content, bit for bit.
struct Content {
  int kind;
  uint64_t bits;
  int32_t integer;
  std::string text;
  bool operator==(const Content&) const = default;
};

class Decoded : public RecalcTest {
 public:
  void SetUp() override {
    RecalcTest::SetUp();
    // The functions are registered for this test only: the other tests
    // of this binary expect the unregistered slots.
    std::copy(std::begin(primitiveHandlers), std::end(primitiveHandlers), saved_);
    registerAllFunctions();
  }
  void TearDown() override {
    decodedRecalcEnabled = true;
    selectiveAfterOverflow = true;
    std::copy(std::begin(saved_), std::end(saved_), primitiveHandlers);
    RecalcTest::TearDown();
  }
  PrimitiveHandler saved_[kPrimitiveCount];

  // The inputs of one step, the same for both engines.
  static void setInputs(unsigned seed, int changed) {
    std::mt19937 random(seed);
    for (int i = 0; i < changed; ++i) {
      int row = 1 + int(random() % kInputRows);
      std::string cellName = name('A', row);
      switch (random() % 7) {
        case 0: setNumber(cellName, double(int(random() % 200)) / 4 - 20); break;
        case 1: setLongCell(cellName, int32_t(random() % 100000) - 50000); break;
        case 2: setLabel(cellName, std::string("t") + char('a' + random() % 26)); break;
        case 3: place(cellName, CellHeader(kKindReal | kValueNa)); break;
        case 4: place(cellName, CellHeader(kKindReal | kValueErr)); break;
        case 5: place(cellName, CellHeader(kKindReal | kValueEmpty)); break;
        default: setNumber(cellName, double(random() % 3) * 1e9); break;
      }
      CellAddress a = cellNamed(cellName);
      noteChangedCell(a.column, a.row);
    }
  }

  static std::vector<Content> snapshot() {
    std::vector<Content> all;
    for (char column : {'A', 'B', 'C', 'E'}) {
      for (int row = 1; row <= kInputRows + kFormulaRows; ++row) {
        CellAddress a = cellNamed(name(column, row));
        if (!findCell(a.column, a.row)) {
          all.push_back(Content{-1, 0, 0, {}});
          continue;
        }
        CellValue v = currentCellValue();
        all.push_back(Content{int(v.kind), std::bit_cast<uint64_t>(v.real), v.integer, v.text});
      }
    }
    return all;
  }

  std::map<std::string, std::string> sources_;
  // Per step of the last sheet: the overflows that took the index of who
  // reads what.
  std::vector<uint64_t> indexRuns_;

  // Loads the sheet afresh, recalculates in full, then after a few
  // changes, after more than the lists hold, and after changes whose
  // dependents overflow the lists during the scan; then the same after an
  // input written without being noted (which only the overflow's full
  // evaluation sees), after more changes than the lists hold, and again.
  std::vector<std::vector<Content>> runSheet(unsigned seed, bool decoded, bool selective = false) {
    decodedRecalcEnabled = decoded;
    selectiveAfterOverflow = selective;
    // The range registers outlive runs: both engines start from the same.
    for (CellRange& r : evaluator.rangeRegister) r = CellRange{};
    for (int row = 1; row <= kStoreRows; ++row) {
      CellAddress a = cellNamed(name('E', row));
      if (findCell(a.column, a.row)) deleteCells(a.column, a.row, a.column, a.row);
      if (row % 2 == 0) place(name('E', row), CellHeader(kKindReal | kValueEmpty));
    }
    for (int row = 1; row <= kInputRows; ++row) setNumber(name('A', row), row);
    for (int row = 1; row <= kFormulaRows; ++row)
      for (char column : {'B', 'C'}) place(name(column, row), CellHeader(kKindReal | kValueEmpty | kFormulaMark));
    SheetMaker maker(seed);
    std::vector<FormulaRecord> list = maker.formulas();
    sources_ = maker.sources;
    recalcReset();
    setAutoRecalcByItem(1002);
    FormulaList formulas;
    formulas.records = std::move(list);
    EXPECT_EQ(startRecalculation(formulas).result, BuildResult::kBuilt);
    std::vector<std::vector<Content>> steps;
    indexRuns_.clear();
    auto step = [&](void (*before)(unsigned), unsigned inputs) {
      uint64_t runs = recalcStats.overflowIndexRuns;
      if (before != nullptr) before(inputs);
      recalculate();
      steps.push_back(snapshot());
      indexRuns_.push_back(recalcStats.overflowIndexRuns - runs);
    };
    step(nullptr, 0);
    int changes[] = {1, 3, 40, 12, 1, -12, 40, 12};
    for (unsigned i = 0; i < std::size(changes); ++i) {
      static int count;
      count = changes[i];
      step([](unsigned inputs) {
        if (count < 0) setNumber(name('E', 2 + 2 * int(inputs % 3)), 0.125);   // not noted
        setInputs(inputs, count < 0 ? -count : count);
      }, seed * 31 + i);
    }
    step([](unsigned) { requestFullRecalc(); }, 0);
    return steps;
  }
};

TEST_F(Decoded, RandomSheetsGiveTheInterpretersValuesBitForBit) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::vector<std::vector<Content>> plain = runSheet(seed, false);
    for (bool selective : {false, true}) {
    std::vector<std::vector<Content>> decoded = runSheet(seed, true, selective);
    if (selective) {
      // After the write that was not noted every overflow evaluates in
      // full, until a recalculation has evaluated everything.
      EXPECT_EQ(indexRuns_[6], 0u) << "seed " << seed;
      // The sheets that neither store into other cells nor read a range
      // register they did not load take the index past the overflow.
      if (seed % 3 == 1) {
        EXPECT_GT(indexRuns_[4] + indexRuns_[8], 0u) << "seed " << seed;
      }
    }
    ASSERT_EQ(plain.size(), decoded.size());
    for (size_t step = 0; step < plain.size(); ++step) {
      for (size_t i = 0; i < plain[step].size(); ++i) {
        const Content& p = plain[step][i];
        const Content& d = decoded[step][i];
        std::string cellName = name("ABCE"[i / 50], int(i % 50 + 1));
        EXPECT_EQ(p, d) << "seed " << seed << (selective ? " selective" : "") << " step " << step << " cell " << cellName << " = "
                        << sources_[cellName] << ": kind " << p.kind << "/" << d.kind << " text '" << p.text
                        << "'/'" << d.text << "'";
      }
    }
    }
  }
}

}  // namespace
}  // namespace formulatest
