// The seven block kinds' records: names, ids and which are open. Nothing
// here draws, so worlds can be generated and compared where nothing is shown.
#include <algorithm>
#include <cstring>

#include "world/world.h"

namespace {

constexpr const char *KIND_NAMES[BLOCK_KIND_COUNT] = {"NULL", "Air", "Dirt", "Grass", "Stone", "Gold", "Underground"};

void write_name(Block *block, const char *name) {
  // Eight bytes exactly: shorter names are zero-padded, longer ones cut with no terminator.
  std::memset(block->name, 0, sizeof block->name);
  std::memcpy(block->name, name, std::min(std::strlen(name), sizeof block->name));
}

}  // namespace

void fill_block_kinds(BlockKindTable *table) {
  *table = BlockKindTable{};
  for (int id = 0; id < BLOCK_KIND_COUNT; ++id) {
    Block &kind = table->kinds[id];
    write_name(&kind, KIND_NAMES[id]);
    kind.id = id;
    kind.passable = id == BLOCK_AIR || id == BLOCK_UNDERGROUND ? 1 : 0;
  }
}
