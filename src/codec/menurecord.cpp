// Packing and unpacking one menu or dialog record.
#include "codec/menurecord.h"

#include "codec/appio.h"

// Both directions spell out the same byte offsets, so a field moved in one has to move in the
// other. The writes cover all 24 bytes without a gap, so the caller's buffer needs no clearing
// first.
void packMenuRecord(const MenuRecordFields& f, uint8_t out[kMenuRecordBytes]) {
  setInt16(out + 0, f.type);
  out[2] = f.showClass;
  out[3] = f.siblingPos;
  setInt16(out + 4, f.value);
  setInt16(out + 6, f.callback);
  setInt16(out + 8, f.charClass);
  out[10] = f.x;
  out[11] = f.y;
  out[12] = f.width;
  out[13] = f.height;
  setInt16(out + 14, f.text);
  setInt16(out + 16, f.text2);
  setInt16(out + 18, f.firstChild);
  setInt16(out + 20, f.next);
  setInt16(out + 22, f.parent);
}

// Nothing is checked here: the type and the links come back as stored, whatever the bytes hold.
MenuRecordFields unpackMenuRecord(const uint8_t in[kMenuRecordBytes]) {
  MenuRecordFields f;
  f.type = getInt16(in + 0);
  f.showClass = in[2];
  f.siblingPos = in[3];
  f.value = getInt16(in + 4);
  f.callback = getInt16(in + 6);
  f.charClass = getInt16(in + 8);
  f.x = in[10];
  f.y = in[11];
  f.width = in[12];
  f.height = in[13];
  f.text = getInt16(in + 14);
  f.text2 = getInt16(in + 16);
  f.firstChild = getInt16(in + 18);
  // The bytes FF FF give -1, which ends the chain.
  f.next = getInt16(in + 20);
  f.parent = getInt16(in + 22);
  return f;
}
