// libFuzzer on opening a world's link. The first input byte picks what the
// rest is: even, the link's text as a player pastes it; odd, the unpacked
// data, which the fuzzer wraps (version byte, deflate, base64url) so that its
// mutations reach the reading of cells and records past the checksum. An
// opened link must make a link that opens to the same world; a refused one
// must leave its outputs untouched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "persistence/save_format.h"
#include "persistence/world_link.h"
#include "tests/link_test_support.h"

namespace {

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "link_fuzz: %s\n", what);
  std::abort();
}

struct Fixture {
  BlockKindTable table;
  std::unique_ptr<WorldGrid> grid = std::make_unique<WorldGrid>();
  std::unique_ptr<WorldGrid> again = std::make_unique<WorldGrid>();
  std::unique_ptr<WorldGrid> before = std::make_unique<WorldGrid>();
};

std::unique_ptr<Fixture> fixture;

// Field by field: records have padding, which memcmp would compare too.
bool same_record(GameState a, GameState b) {
  unsigned char x[SAVE_STATE_BYTES], y[SAVE_STATE_BYTES];
  encode_state_section(a, x);
  encode_state_section(b, y);
  return std::memcmp(x, y, sizeof x) == 0;
}

bool same_cells(const WorldGrid *a, const WorldGrid *b) {
  for (int i = 0; i < WORLD_CELL_COUNT; ++i) {
    const Block &p = a->cells[i], &q = b->cells[i];
    if (p.id != q.id || p.passable != q.passable || p.x != q.x || p.y != q.y ||
        std::memcmp(p.name, q.name, sizeof p.name) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fixture = std::make_unique<Fixture>();
  fill_block_kinds(&fixture->table);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text = data[0] % 2 == 0 ? std::string(reinterpret_cast<const char *>(data + 1), size - 1)
                                            : handmade_link(data + 1, size - 1, WORLD_LINK_VERSION, 1);
  GameState state{};
  state.dirt_count = 4242;
  const GameState state_before = state;
  LinkSeed seed{true, 7};
  *fixture->before = *fixture->grid;
  const SaveCheck check =
      open_world_link(text.data(), text.size(), &fixture->table, &state, fixture->grid.get(), &seed);
  if (check.status != SAVE_OK) {
    if (check.reason[0] == '\0') fail("a refusal without a reason");
    if (!same_record(state, state_before) || seed.seed != 7 ||
        !same_cells(fixture->before.get(), fixture->grid.get())) {
      fail("a refused link changed what it was to replace");
    }
    return 0;
  }
  const std::string link = make_world_link(fixture->grid.get(), state, &fixture->table, seed);
  GameState reopened{};
  LinkSeed reseed{};
  if (open_world_link(link.data(), link.size(), &fixture->table, &reopened, fixture->again.get(), &reseed).status !=
      SAVE_OK) {
    fail("the link of an opened world does not open");
  }
  std::vector<unsigned char> first(SAVE_FILE_BYTES), second(SAVE_FILE_BYTES);
  encode_save(fixture->grid.get(), state, first.data());
  encode_save(fixture->again.get(), reopened, second.data());
  if (first != second || reseed.known != seed.known || reseed.seed != seed.seed) fail("a link's world changed");
  return 0;
}
