// A world as a link: the text after "#world=" in the page's address, a few
// thousand characters where a save file is 9,677,080 bytes. It holds the
// world's seed, the 280-byte player record and the cells play changed, or,
// where no seed explains the world, every cell's kind; deflated (zlib) and
// written in base64url. Opening one gives exactly the save the game would
// write of that world.
// NOTE: links live in chats and bookmarks for good: a link of format 1 must
// open in every later version. A new layout takes a new version byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "persistence/save_check.h"
#include "state/game_state.h"
#include "world/world.h"

// What precedes the link's data in the address: "https://host/#world=...".
constexpr const char *WORLD_LINK_KEY = "world=";
constexpr int WORLD_LINK_VERSION = 1;
// Longer texts are refused before anything is decoded: a world of random
// kinds, the worst any save can hold, takes about 200,000 characters.
constexpr std::size_t WORLD_LINK_MAX_CHARS = 1000000;

struct LinkSeed {
  bool known;
  std::uint32_t seed;
};

// The seed to make `grid`'s link with: `hint` when that seed's world is this
// one but for the cells play changed, else the one the seed search finds
// among the clock seconds of the year up to `latest_second` (the save's
// time: a world is generated before it is saved), else none.
LinkSeed world_link_seed(const WorldGrid *grid, const BlockKindTable *table, std::int64_t latest_second, LinkSeed hint);

// The link text "world=..." of the world and player record. With a seed,
// the cells that differ from its world, or every cell where that is shorter;
// without, every cell. Needs `table` to generate the seed's world.
std::string make_world_link(const WorldGrid *grid, GameState state, const BlockKindTable *table, LinkSeed seed);

// Reads a link: a whole address holding "#world=", or its fragment with or
// without the '#'; blanks and line breaks (a link folded by a chat) are
// skipped. When it is sound fills *state with the record as the loader would
// take it, *grid with the world (cells from `table`) and *seed; when not,
// changes none of them and says why. Allocates at most one world's size,
// whatever the link says.
SaveCheck open_world_link(const char *text, std::size_t length, const BlockKindTable *table, GameState *state,
                          WorldGrid *grid, LinkSeed *seed);
