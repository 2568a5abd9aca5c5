/*
 * Sorts a datagram by length, CRC and kind, keeping no state; an unknown kind is malformed only
 * when its CRC matches, and otherwise counts as a bad CRC.
 */
#include "base/numbers/crc32.h"
#include "io/net/net_packet.h"
#include "io/net/net_rudp.h"

RudpDatagram RUDP_CheckDatagram(const uint8_t* datagram, int32_t size) {
    if (size < 8) return kRudpMalformed;
    const uint8_t kind = datagram[4];
    if ((kind == 1 || kind == 2) && size < kRudpHeaderSize) return kRudpMalformed;
    if (CRC32_Buffer(datagram + 4, size - 4) != NetPacket_ReadWord(datagram)) return kRudpBadCrc;
    switch (kind) {
    case 0: return kRudpData;
    case 1: return kRudpReliable;
    case 2: return kRudpAck;
    default: return kRudpMalformed;
    }
}
