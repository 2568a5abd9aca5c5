// The integrity check of the socket table (family "sockets"): its entries against the sockets and
// servers they hold.
//
// Rules at rest: a free entry holds nothing; a used one holds a socket or a server, not both, and no
// socket or server sits in two entries. A socket carries its entry's id; a server's client (and only
// such an entry) belongs to a server of the table that lists it among its members. A server carries its
// entry's id, as its listening socket does, lists that socket first among its members and counts the
// rest as its clients; each client it lists that is not the debugger's belongs to it and holds the entry
// of its id.
#pragma once

class IntegrityReport;

// Reports every broken rule of the family; takes "SocketMutex". A report's id is the entry's.
void Network_CheckIntegrity(IntegrityReport& report);
