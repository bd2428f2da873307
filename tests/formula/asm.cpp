// The test assembler: two passes, the first to place labels.
#include "asm.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "formula/code.h"

namespace formulatest {
namespace {

// Turns assembler text into formula code bytes. tokenize splits the text, and Assembler::run
// writes the bytes for the tokens. assemble runs the same tokens twice through one Assembler: the
// first run fills the label map, the second writes the final distances. This works because a token
// yields as many bytes in both runs, whatever a label's value. The unit builders put a seven-byte
// header in front of an assembled expression or a single reference.
std::vector<std::string> tokenize(std::string_view source) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < source.size()) {
    if (std::isspace(static_cast<unsigned char>(source[i]))) {
      ++i;
      continue;
    }
    std::string token;
    if (source[i] == '\'') {
      // A quoted string keeps its quotes; two quotes stand for one.
      token += '\'';
      ++i;
      for (;;) {
        if (i >= source.size()) throw std::invalid_argument("unterminated string");
        if (source[i] == '\'') {
          // A pair is looked for before the quote is taken as the end, so '''' gives a text of one
          // quote. After a real end the token closes at once, even with no space behind it.
          if (i + 1 < source.size() && source[i + 1] == '\'') {
            token += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        token += source[i++];
      }
      token += '\'';
    } else {
      while (i < source.size() && !std::isspace(static_cast<unsigned char>(source[i])))
        token += source[i++];
    }
    tokens.push_back(token);
  }
  return tokens;
}

long number(const std::string& token) {
  char* end = nullptr;
  long value = std::strtol(token.c_str(), &end, 0);
  if (end == token.c_str() || *end != '\0') throw std::invalid_argument("not a number: " + token);
  return value;
}

double real(const std::string& token) {
  char* end = nullptr;
  double value = std::strtod(token.c_str(), &end);
  if (end == token.c_str() || *end != '\0') throw std::invalid_argument("not a real: " + token);
  return value;
}

struct Assembler {
  std::vector<uint8_t> out;
  std::map<std::string, int> labels;
  bool final = false;

  void byte(int value) { out.push_back(uint8_t(value)); }
  void word(int value) {
    byte(value & 0xFF);
    byte((value >> 8) & 0xFF);
  }

  int label(const std::string& name) {
    auto it = labels.find(name);
    if (it == labels.end()) {
      // A forward label is still unknown in the first run, where 0 holds its place; in the second
      // run every label in the text is known, so a miss is an error.
      if (final) throw std::invalid_argument("unknown label: " + name);
      return 0;
    }
    return it->second;
  }

  void cell(const std::string& token) {
    int column, row;
    if (!parseCellName(token, &column, &row)) throw std::invalid_argument("not a cell: " + token);
    // The column is stored from 0 so that 1 to 256 fit in one byte, while the row keeps its
    // number: B12 becomes 01 0C 00.
    byte(column - 1);
    word(row);
  }

  void range(const std::string& token) {
    size_t dots = token.find("..");
    int c1, r1, c2, r2;
    if (dots == std::string::npos || !parseCellName(token.substr(0, dots), &c1, &r1) ||
        !parseCellName(token.substr(dots + 2), &c2, &r2))
      throw std::invalid_argument("not a range: " + token);
    byte(c1 - 1);
    byte(c2 - 1);
    word(r1);
    word(r2);
  }

  void run(const std::vector<std::string>& tokens) {
    out.clear();
    size_t i = 0;
    auto next = [&]() -> const std::string& {
      if (i >= tokens.size()) throw std::invalid_argument("operand missing at the end");
      return tokens[i++];
    };
    while (i < tokens.size()) {
      const std::string& token = tokens[i++];
      if (token.back() == ':' && token.size() > 1) {
        labels[token.substr(0, token.size() - 1)] = int(out.size());
        continue;
      }
      if (token == "word") {
        word(int(number(next())));
        continue;
      }
      if (token == "byte") {
        byte(int(number(next())));
        continue;
      }
      if (token[0] == '#') {
        word(int(number(token.substr(1))));
        continue;
      }
      int code = primitiveByMnemonic(token.c_str());
      if (code < 0) throw std::invalid_argument("unknown primitive: " + token);
      word(code);
      switch (primitiveInfo(code).operand) {
        case Operand::kNone: break;
        case Operand::kReal: {
          double value = real(next());
          uint8_t bytes[8];
          std::memcpy(bytes, &value, 8);
          for (uint8_t b : bytes) byte(b);
          break;
        }
        case Operand::kLong: {
          long value = number(next());
          // Low word first: 70000 is 0x11170, so the bytes are 70 11 01 00.
          word(int(value & 0xFFFF));
          word(int((value >> 16) & 0xFFFF));
          break;
        }
        case Operand::kInteger:
        case Operand::kBlock: word(int(number(next()))); break;
        case Operand::kResolved: {
          long slot = number(next());
          // Unlike a long, the slot has its high byte first and then the low word: 70000 becomes
          // 01 70 11.
          byte(int(slot >> 16));
          word(int(slot & 0xFFFF));
          break;
        }
        case Operand::kString: {
          const std::string& text = next();
          if (text.size() < 2 || text.front() != '\'')
            throw std::invalid_argument("not a string: " + text);
          word(int(text.size() - 2));
          for (size_t k = 1; k + 1 < text.size(); ++k) byte(text[k]);
          break;
        }
        case Operand::kCell:
        case Operand::kRecordCell:
        case Operand::kDeletedCell: cell(next()); break;
        case Operand::kRange:
        case Operand::kRecordRange: range(next()); break;
        case Operand::kJump: {
          int target = label(next());
          // Distances count from the byte after the distance word, hence the 2. In "x: Int 1
          // JumpBack x" the word is written at offset 6, so the distance is 8 - 0 = 8; a backward
          // jump stores it as a positive number.
          int after = int(out.size()) + 2;
          word(code == kOpJumpBack ? after - target : target - after);
          break;
        }
        case Operand::kChoose: {
          int count = int(number(next()));
          word(count);
          // Entries are measured from the end of the whole table. For Choose 2 at offset 0 the
          // code and count take 4 bytes and the three entries 6, so a label at offset 10 gets 0.
          int tableEnd = int(out.size()) + 2 * (count + 1);
          for (int k = 0; k <= count; ++k) word(label(next()) - tableEnd);
          break;
        }
        case Operand::kApp:
          byte(int(number(next())));
          byte(int(number(next())));
          break;
        case Operand::kUnit: throw std::invalid_argument("use unitCode for " + token);
      }
    }
  }
};

std::vector<uint8_t> header(int code, std::string_view target, int flags) {
  int column, row;
  if (!parseCellName(target, &column, &row))
    throw std::invalid_argument("not a cell: " + std::string(target));
  return {uint8_t(code), uint8_t(code >> 8), uint8_t(column - 1), uint8_t(row), uint8_t(row >> 8),
          uint8_t(flags), uint8_t(flags >> 8)};
}

}  // namespace

bool parseCellName(std::string_view text, int* column, int* row) {
  size_t i = 0;
  int c = 0;
  // Letters count in base 26 with A as 1: AA is 27 and IV, 9 * 26 + 22 = 256, is the last column
  // taken.
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
    c = c * 26 + (std::toupper(static_cast<unsigned char>(text[i++])) - 'A' + 1);
  if (c < 1 || c > 256 || i == text.size()) return false;
  long r = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    r = r * 10 + (text[i] - '0');
    // Checked after each digit, so r cannot overflow on a long run of digits.
    if (r > 65535) return false;
  }
  *column = c;
  *row = int(r);
  return true;
}

std::vector<uint8_t> assemble(std::string_view source) {
  Assembler a;
  std::vector<std::string> tokens = tokenize(source);
  a.run(tokens);
  a.final = true;
  a.run(tokens);
  return a.out;
}

std::vector<uint8_t> unitCode(std::string_view target, std::string_view expression, bool integerMode) {
  // The body comes first because the header carries its length. Jumps hold distances, so putting
  // seven bytes in front does not disturb them.
  std::vector<uint8_t> body = assemble(expression);
  std::vector<uint8_t> unit =
      header(integerMode ? kOpIntUnit : kOpRealUnit, target, int(body.size()));
  unit.insert(unit.end(), body.begin(), body.end());
  return unit;
}

std::vector<uint8_t> singleReferenceUnit(std::string_view target, std::string_view reference,
                                         bool integerMode) {
  int column, row;
  if (!parseCellName(reference, &column, &row))
    throw std::invalid_argument("not a cell: " + std::string(reference));
  std::vector<uint8_t> unit =
      header(integerMode ? kOpIntUnit : kOpRealUnit, target, 3 | kUnitSingleReference);
  // The 3 in the flags is the length of what follows: one column byte and the row word.
  unit.push_back(uint8_t(column - 1));
  unit.push_back(uint8_t(row));
  unit.push_back(uint8_t(row >> 8));
  return unit;
}

}  // namespace formulatest
