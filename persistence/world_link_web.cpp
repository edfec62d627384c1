// The page's side of world links, built into clodmere_link.wasm, which a
// worker runs: the seed search may take seconds, and the game must not wait
// for it. The same C++ as the desktop tool's.
#include <emscripten.h>

#include <memory>
#include <string>

#include "persistence/save_format.h"
#include "persistence/world_link.h"

namespace {

// The last call's outcome, read by the page through the functions below.
std::string link_text;
SaveCheck link_check;
LinkSeed link_seed;

const BlockKindTable *kinds() {
  static const auto table = [] {
    auto made = std::make_unique<BlockKindTable>();
    fill_block_kinds(made.get());
    return made;
  }();
  return table.get();
}

}  // namespace

// The link text ("world=...") of the save of `size` bytes at `save`: a
// world generated no later than `latest_second` (the save's time, in seconds
// since 1970), whose seed is `seed_hint` where the page knows it (else -1).
// Null when the save is not sound: world_link_reason says why.
extern "C" EMSCRIPTEN_KEEPALIVE const char *make_world_link_text(const unsigned char *save, int size,
                                                                 double latest_second, double seed_hint) {
  GameState state{};
  const auto grid = std::make_unique<WorldGrid>();
  link_check = decode_save(save, static_cast<std::size_t>(size), kinds(), &state, grid.get());
  link_seed = LinkSeed{};
  if (link_check.status != SAVE_OK) return nullptr;
  const bool hinted = seed_hint >= 0 && seed_hint <= 4294967295.0;
  const LinkSeed hint{hinted, hinted ? static_cast<std::uint32_t>(seed_hint) : 0u};
  link_seed = world_link_seed(grid.get(), kinds(), static_cast<std::int64_t>(latest_second), hint);
  link_text = make_world_link(grid.get(), state, kinds(), link_seed);
  return link_text.c_str();
}

// Opens the link of `length` bytes at `link` (an address, or its fragment)
// into `save` (save_file_size() bytes). Null when it is sound; else the reason.
extern "C" EMSCRIPTEN_KEEPALIVE const char *open_world_link_text(const char *link, int length, unsigned char *save) {
  GameState state{};
  const auto grid = std::make_unique<WorldGrid>();
  link_check = open_world_link(link, static_cast<std::size_t>(length), kinds(), &state, grid.get(), &link_seed);
  if (link_check.status != SAVE_OK) return link_check.reason;
  encode_save(grid.get(), state, save);
  return nullptr;
}

// Why the last make_world_link_text made nothing.
extern "C" EMSCRIPTEN_KEEPALIVE const char *world_link_reason() { return link_check.reason; }

// The seed of the world of the last link made or opened, or -1 when it names none.
extern "C" EMSCRIPTEN_KEEPALIVE double world_link_seed() { return link_seed.known ? link_seed.seed : -1.0; }

// The size of every save.
extern "C" EMSCRIPTEN_KEEPALIVE int link_save_size() { return static_cast<int>(SAVE_FILE_BYTES); }
