/*
 * Writes the game's general settings and its options as fixed runs of untagged fields, so a field
 * is known by its byte position alone. The general header is one sequence that is cut short at a
 * position chosen by the byte-code version. The options come in two layouts fed from the same
 * OptionsInfo, and both end with the table that Constants writes.
 */
#include "datawin/header_chunks.h"

namespace {

void TextOrNone(CDataWinWriter& w, const std::string& text) {
    w.String(text.empty() ? nullptr : text.c_str());
}

void Constants(CDataWinWriter& w, const OptionsInfo& info) {
    w.U32(static_cast<uint32_t>(info.constants.size()));
    for (const auto& [name, value] : info.constants) {
        w.String(name);
        w.String(value);
    }
}

} // namespace

void DataWin_WriteGeneralHeader(CDataWinWriter& w, const GeneralHeaderInfo& info, const char* tag) {
    const uint8_t v = info.bytecodeVersion;
    // Byte position of the room-order count, measured from the first byte of the chunk's data.
    const uint32_t orderAt = v <= 7    ? 44
                             : v <= 9  ? 100
                             : v == 10 ? 104
                             : v == 11 ? 112
                             : v == 12 ? 120
                             : v == 13 ? 124
                                       : 128;
    w.BeginChunk(tag);
    const uint32_t start = w.Pos();
    // Each group of fields is written while it lies before the room order.
    const auto before = [&] { return w.Pos() - start < orderAt; };
    w.U8(info.debuggerOff);
    w.U8(info.bytecodeVersion);
    w.Zeros(6);
    TextOrNone(w, info.configName);
    w.U32(info.lastInstanceId);
    w.U32(info.lastTileId);
    w.U32(info.gameId);
    for (uint32_t word : info.stored)
        w.U32(word);
    TextOrNone(w, info.gameName);
    // The fields so far fill 44 bytes, so up to version 7 this test and the later ones fail and
    // the room order follows at once. Otherwise this group runs to byte 100, and the fields after
    // it end at 104, 112, 120, 124 and 128, the bounds in the table above. Changing the size or
    // order of a field breaks that match.
    if (before()) {
        w.U32(info.majorVersion);
        w.Zeros(12);
        w.U32(info.width);
        w.U32(info.height);
        w.U32(info.windowFlags);
        w.U32(info.gameSpeed);
        w.Zeros(24);
    }
    if (before()) TextOrNone(w, info.displayName);
    if (before()) w.U64(info.stored104);
    if (before()) w.U64(info.usageBits);
    if (before()) w.U32(info.stored120);
    if (before()) w.U32(info.stored124);
    w.U32(static_cast<uint32_t>(info.roomOrder.size()));
    for (uint32_t room : info.roomOrder)
        w.U32(room);
    w.EndChunk();
}

void DataWin_WriteOptions(CDataWinWriter& w, const OptionsInfo& info) {
    w.BeginChunk("OPTN");
    // The first word tells the layouts apart: -1 here, while the older layout starts with bit 0 as
    // a word of 0 or 1.
    w.I32(-1);
    w.U32(info.version);
    // The source has 32 bits, so the upper half of this 64-bit field is 0.
    w.U64(info.bits);
    w.I32(info.scale);
    w.U32(info.windowColour);
    w.Zeros(12);
    w.U32(info.stored36);
    w.U32(info.stored40);
    w.Zeros(8);
    TextOrNone(w, info.stored52);
    w.U32(info.flag56);
    Constants(w, info);
    w.EndChunk();
}

void DataWin_WriteOptionsOlderLayout(CDataWinWriter& w, const OptionsInfo& info) {
    // Spreads one option bit into a word of 0 or 1: with bits = 0x12, n = 1 and n = 4 give 1 and
    // the others 0.
    auto bit = [&](int n) { w.U32((info.bits >> n) & 1); };
    w.BeginChunk("OPTN");
    bit(0);                       // 0
    bit(1);                       // 4
    bit(2);                       // 8
    bit(3);                       // 12
    bit(4);                       // 16
    w.I32(info.scale);            // 20
    bit(5);                       // 24
    bit(6);                       // 28
    w.U32(info.windowColour);     // 32
    // Bit 7 has no word in this layout, and neither has bit 19 further down, so setting them
    // changes nothing here.
    w.Zeros(16);                  // 36-48
    bit(8);                       // 52
    // The number in the name is the byte position in the newer layout; here stored36 lies at 56,
    // and stored40 at 84.
    w.U32(info.stored36);         // 56
    for (int n = 9; n <= 14; ++n) // 60-80
        bit(n);
    w.U32(info.stored40);          // 84
    bit(15);                       // 88
    bit(16);                       // 92
    w.Zeros(8);                    // 96-100
    TextOrNone(w, info.stored52);  // 104
    bit(17);                       // 108
    w.U32(info.flag56);            // 112
    bit(18);                       // 116
    w.U32(0);                      // 120
    for (int n = 20; n <= 23; ++n) // 124-136
        bit(n);
    Constants(w, info); // 140
    w.EndChunk();
}
