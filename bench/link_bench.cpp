// A world's link: how long it is (the characters after '#', counter
// "chars") and how long making and opening one takes, the seed search
// included, for the worlds a player shares.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "persistence/world_link.h"
#include "state/game_state.h"
#include "world/seed_search.h"
#include "world/terrain.h"

namespace {

constexpr std::uint32_t SEED = 1765000000u;  // a second of December 2025
constexpr std::int64_t DAY = std::int64_t{24} * 60 * 60;

const BlockKindTable &kinds() {
  static const BlockKindTable table = [] {
    BlockKindTable made{};
    fill_block_kinds(&made);
    return made;
  }();
  return table;
}

// The player a few minutes in: moved, some blocks dug, Stone selected.
GameState played_state() {
  GameState state = start_game_state();
  state.player_x = 3217.5f;
  state.player_y = 1830.0f;
  state.dirt_count = 212;
  state.grass_count = 31;
  state.stone_count = 57;
  state.selected_block = 3;
  return state;
}

// `changed` cells spread over the whole world, none next to another, each
// turned into another kind: more than play scatters them, so the longest link.
std::unique_ptr<WorldGrid> played_world(std::uint32_t seed, int changed) {
  auto grid = std::make_unique<WorldGrid>();
  generate_world(grid.get(), &kinds(), seed);
  std::uint32_t state = 12345;
  for (int done = 0; done < changed; ++done) {
    state = state * 1103515245u + 12345u;
    const int index = static_cast<int>((state >> 8) % WORLD_CELL_COUNT);
    Block &cell = grid->cells[index];
    const int kind = cell.id == BLOCK_AIR     ? BLOCK_DIRT + static_cast<int>(state % 4)
                     : cell.id == BLOCK_STONE ? BLOCK_UNDERGROUND
                                              : BLOCK_AIR + static_cast<int>(state % 2) * 3;
    set_cell_kind(&cell, kinds().kinds[kind]);
  }
  return grid;
}

// Columns 0 to 359 from one seed, the rest from another: no seed explains it.
std::unique_ptr<WorldGrid> two_seeds_world() {
  auto grid = std::make_unique<WorldGrid>();
  auto other = std::make_unique<WorldGrid>();
  generate_world(grid.get(), &kinds(), SEED);
  generate_world(other.get(), &kinds(), SEED + 1000);
  for (int index = WORLD_CELL_COUNT / 2; index < WORLD_CELL_COUNT; ++index) grid->cells[index] = other->cells[index];
  return grid;
}

// Makes the link as the tool and the page do: the seed search from the save's
// time, then the link.
void make_link(benchmark::State &bench, const WorldGrid *grid, GameState state, std::int64_t saved_at) {
  std::string link;
  for (auto _ : bench) {
    const LinkSeed seed = world_link_seed(grid, &kinds(), saved_at, LinkSeed{});
    link = make_world_link(grid, state, &kinds(), seed);
    benchmark::DoNotOptimize(link.data());
  }
  bench.counters["chars"] = static_cast<double>(link.size());  // "world=..." is all of the fragment
}

void BM_LinkNewWorld(benchmark::State &bench) {
  const auto grid = played_world(SEED, 0);
  make_link(bench, grid.get(), start_game_state(), SEED + 60);
}

void BM_LinkPlayed500Cells(benchmark::State &bench) {
  const auto grid = played_world(SEED, 500);
  make_link(bench, grid.get(), played_state(), SEED + 3 * 60 * 60);
}

// The seed search's worst cases: a world generated a year before its save,
// and one no seed explains, where every second of the year is tried.
void BM_LinkPlayedAYearAgo(benchmark::State &bench) {
  const auto grid = played_world(SEED, 500);
  make_link(bench, grid.get(), played_state(), SEED + SEED_SEARCH_SECONDS - DAY);
}

void BM_LinkTwoSeedsHalves(benchmark::State &bench) {
  const auto grid = two_seeds_world();
  make_link(bench, grid.get(), played_state(), SEED + 60);
}

void open_link(benchmark::State &bench, const std::string &link) {
  auto opened = std::make_unique<WorldGrid>();
  for (auto _ : bench) {
    GameState state{};
    LinkSeed seed{};
    const SaveCheck check = open_world_link(link.data(), link.size(), &kinds(), &state, opened.get(), &seed);
    if (check.status != SAVE_OK) bench.SkipWithError(check.reason);
    benchmark::ClobberMemory();
  }
}

void BM_OpenLinkPlayed500Cells(benchmark::State &bench) {
  const auto grid = played_world(SEED, 500);
  open_link(bench, make_world_link(grid.get(), played_state(), &kinds(), LinkSeed{true, SEED}));
}

void BM_OpenLinkTwoSeedsHalves(benchmark::State &bench) {
  const auto grid = two_seeds_world();
  open_link(bench, make_world_link(grid.get(), played_state(), &kinds(), LinkSeed{}));
}

BENCHMARK(BM_LinkNewWorld)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkPlayed500Cells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkPlayedAYearAgo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LinkTwoSeedsHalves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenLinkPlayed500Cells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenLinkTwoSeedsHalves)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
