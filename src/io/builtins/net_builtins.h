// The network_* built-ins: sockets and servers by index into the socket table (io/net/net_table.h).
#pragma once

// Empties the table and registers the network built-ins.
void Network_InitFunctions();
