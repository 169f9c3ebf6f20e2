#pragma once
// The load tool's comparison of two servers: the same clients drive the inbox calls on each
// for the same time, the servers taking turns in rounds, and one table sets them side by side.
#include <string>

#include "hub/load/player.h"

namespace brightfield::hub::load {

struct Comparison {
    Server first, second;  // "A" and "B" of the table; the ratios are A / B
    int clients = 50;      // connections, each a device session of its own
    double duration = 10;  // seconds each call runs on each server, over all rounds
    int rounds = 5;        // turns each server takes at each call
    int rooms = 500;       // rooms the sends spread over
    int stored = 1000;     // messages in the room of the large retrieve
};

// Runs the comparison and prints its table; returns the number of failed calls on both servers.
int compare(const Comparison& run);

}  // namespace brightfield::hub::load
