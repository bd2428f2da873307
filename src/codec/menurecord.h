// One record of the application file's menu and dialog section: 24 bytes,
// packed and unpacked field by field. The builder packs the records, the
// loader (menus/resource.h) and the dump unpack them.
//
// Owns nothing. Uses nothing but the standard library.
//
// Record layout in the file (little endian):
//
//   offset 0     2    3    4      6        8         10 11 12    13
//         +-----+----+----+------+--------+---------+--+--+-----+------+
//         |type |show|sib |value |callback|charClass|x |y |width|height|
//         +-----+----+----+------+--------+---------+--+--+-----+------+
//         14     16      18          20    22    24
//         +------+-------+-----------+-----+------+
//         |text  |text2  |firstChild |next |parent|
//         +------+-------+-----------+-----+------+
//
// Links are record numbers; a first child of 0 and a next of -1 mean
// "none". Texts are offsets into the section's text pool.
#pragma once

#include <cstdint>

constexpr int kMenuRecordBytes = 24;
constexpr int kMaxMenuRecords = 32768;   // last index is an int16

// The raw fields of one record, in file order.
// Record types that the loader, the state walk and the compiler look at (the
// menu and dialog engine has them all).
enum MenuRecordType : int16_t {
  kItemOpensChild = 0,
  kItemCommand = 1,
  kItemMacro = 2,
  kDialogButton = 8,
  kItemCommandToo = 10,
  kFirstStaticType = 20,   // 20 and above never take the focus
};

struct MenuRecordFields {
  int16_t type = 0;
  uint8_t showClass = 0;
  uint8_t siblingPos = 0;
  int16_t value = 0;
  int16_t callback = 0;
  int16_t charClass = 0;
  uint8_t x = 0, y = 0, width = 0, height = 0;
  int16_t text = 0;
  int16_t text2 = 0;
  int16_t firstChild = 0;
  int16_t next = -1;
  int16_t parent = 0;
};
void packMenuRecord(const MenuRecordFields& fields, uint8_t out[kMenuRecordBytes]);
MenuRecordFields unpackMenuRecord(const uint8_t in[kMenuRecordBytes]);
