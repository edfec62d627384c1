// clodmere-save: looks inside a save file without starting the game, makes
// new worlds, finds the seed a world came from and carries worlds in links. It reads and writes files
// only through the game's own checked loader and safe save, so it accepts
// and refuses exactly what the game does.
#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "persistence/save_disk.h"
#include "persistence/save_format.h"
#include "persistence/world_link.h"
#include "state/game_state.h"
#include "tools/tool_system.h"
#include "world/seed_search.h"
#include "world/terrain.h"
#include "world/world.h"

namespace {

// Exit codes of every command.
constexpr int EXIT_VALID = 0;
// Loader statuses reach the user through exit_code_of as 0 to 2. Codes 3 and 4 come only from the
// tool's own checks: usage_error, failed writes, Allegro start-up, and run_seed.
constexpr int EXIT_DAMAGED = 1;
constexpr int EXIT_UNREADABLE = 2;
constexpr int EXIT_USAGE = 3;    // bad arguments, or a picture or save that could not be written
constexpr int EXIT_NO_SEED = 4;  // a valid save, but of no world the clock seeded in the year searched

// Printed whole, with exit 0, when the command is --help, -h or help, or when --help is any later
// argument. That check runs before any command parses its arguments.
constexpr const char *USAGE =
    "Usage: clodmere-save info FILE\n"
    "       clodmere-save map FILE OUT.png\n"
    "       clodmere-save new [--seed N] [--force] FILE\n"
    "       clodmere-save seed FILE\n"
    "       clodmere-save link FILE [--page URL]\n"
    "       clodmere-save from-link LINK|- [--force] FILE\n"
    "       clodmere-save --help\n"
    "\n"
    "Looks inside a Clodmere save file (ClodmereSave.wld) with the game's own loader,\n"
    "makes new worlds and finds the seed a world was generated from.\n"
    "\n"
    "  info FILE         the player's position, block counts, selected kind and held keys,\n"
    "                    the number of cells of each kind, and whether the game would load\n"
    "                    the file (with the reason when it would not)\n"
    "  map FILE OUT.png  writes the whole world as a 720 x 480 PNG picture, one pixel per\n"
    "                    cell in the colours of the game's tiles, the player marked in red\n"
    "  new [--seed N] [--force] FILE\n"
    "                    writes a save of a new world generated from seed N (0 to 4294967295;\n"
    "                    by default the clock, as the game does), the player where a new game\n"
    "                    starts; an existing FILE is replaced only with --force\n"
    "  seed FILE         names the seed of a world the game generated: a second of the clock\n"
    "                    in the year before the file's last change (a second's search)\n"
    "  link FILE [--page URL]\n"
    "                    prints the world as a link of a few thousand characters: its seed,\n"
    "                    the player and the cells play changed; the link's part from '#' on\n"
    "                    alone, or after the page's address URL (where the page is hosted)\n"
    "  from-link LINK|- [--force] FILE\n"
    "                    writes the save of the world in LINK (a whole link, or its part from\n"
    "                    '#world='; - reads it from standard input); an existing FILE is\n"
    "                    replaced only with --force\n"
    "\n"
    "Exit status: 0 valid save (and picture, save or link written, or seed found), 1 damaged\n"
    "save or refused link, 2 unreadable file, 3 bad arguments or a picture or save that could\n"
    "not be written, 4 no seed found.\n";

// The player mark: the player's own cells and a square ring around them.
const unsigned char MARK_RED = 255, MARK_GREEN = 0, MARK_BLUE = 0;
// The ring is drawn this many cells outside the player's cells, leaving a two-cell gap. For a
// player covering one column and two rows, the ring is a 7-wide by 8-tall outline.
constexpr int MARK_RING_DISTANCE = 3;

// Callers read state and grid only after check.status is SAVE_OK. On any other status they report
// check.reason and ignore the rest.
struct LoadedSave {
  SaveCheck check;
  GameState state;
  std::unique_ptr<WorldGrid> grid;  // 13 MB: never on the stack
};

// SAVE_UNREADABLE and any value outside the three named statuses both fall through to
// EXIT_UNREADABLE, so an unexpected status never maps to success.
int exit_code_of(SaveStatus status) {
  switch (status) {
    case SAVE_OK:
      return EXIT_VALID;
    case SAVE_DAMAGED:
      return EXIT_DAMAGED;
    case SAVE_UNREADABLE:
      break;
  }
  return EXIT_UNREADABLE;
}

// The detail is printed straight after the message with no separator, so messages that take one
// end in ": ". The result is always nonzero, which is how parse_new and parse_from_link signal
// failure to main.
int usage_error(const char *message, const char *detail) {
  std::fprintf(stderr, "clodmere-save: %s%s\n", message, detail);
  std::fprintf(stderr, "Try 'clodmere-save --help'.\n");
  return EXIT_USAGE;
}

// Allegro without a window: the block table's tiles become memory bitmaps.
bool start_allegro(BlockKindTable *table) {
  if (!al_init()) {
    std::fprintf(stderr, "clodmere-save: cannot initialise Allegro\n");
    return false;
  }
  // Set before load_block_kinds creates the tile atlas, so the tiles are memory bitmaps that
  // al_get_pixel can read with no display open.
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  load_block_kinds(table);
  return true;
}

// The state starts as start_game_state() and the grid is allocated on the heap before the loader
// fills both. The unique_ptr moves out with the returned struct.
LoadedSave load_save(const char *path, const BlockKindTable *table) {
  LoadedSave save{};
  save.state = start_game_state();
  save.grid = std::make_unique<WorldGrid>();
  save.check = read_save_file(path, table, &save.state, save.grid.get());
  return save;
}

// Says why the save at `path` cannot be loaded; returns the exit code for it.
int report_unloadable(const char *path, const SaveCheck &check) {
  // Any status other than damaged is worded "unreadable", matching exit_code_of's fallback. The
  // report goes to standard output, like info's verdict.
  std::printf("%s: %s: %s\n", path, check.status == SAVE_DAMAGED ? "damaged" : "unreadable", check.reason);
  return exit_code_of(check.status);
}

// The kind name as the table stores it: up to 8 bytes, maybe without a terminator.
void print_kind_name(const BlockKindTable &table, int id) {
  // The %.* precision stops printf at the array's size or at the first zero byte, whichever comes
  // first. For example, "Underground", stored by write_name as its first eight letters, prints as
  // "Undergro".
  std::printf("%.*s", static_cast<int>(sizeof table.kinds[id].name), table.kinds[id].name);
}

// Only the four arrow keys have names; any other held slot is printed as its bare number.
const char *key_name(int keycode) {
  switch (keycode) {
    case ALLEGRO_KEY_LEFT:
      return "left";
    case ALLEGRO_KEY_RIGHT:
      return "right";
    case ALLEGRO_KEY_UP:
      return "up";
    case ALLEGRO_KEY_DOWN:
      return "down";
    default:
      return nullptr;
  }
}

void print_save(const GameState &state, const WorldGrid &grid, const BlockKindTable &table) {
  std::printf("player: x %.2f, y %.2f (column %d, row %d), %s\n", static_cast<double>(state.player_x),
              static_cast<double>(state.player_y), cell_of_pixel(state.player_x), cell_of_pixel(state.player_y),
              state.on_ground != 0 ? "on the ground" : "in the air");
  std::printf("counts: Dirt %d, Grass %d, Stone %d, Gold %d\n", state.dirt_count, state.grass_count, state.stone_count,
              state.gold_count);

  // Keys 1 to 4 choose Dirt to Gold, the kinds 2 to 5 of the table; a save
  // may hold any other number, which selects nothing.
  std::printf("selected: %d", state.selected_block);
  if (state.selected_block >= 1 && state.selected_block <= 4) {
    std::printf(" (");
    // Plus one because key 1 is Dirt at table id 2: a selected_block of 3 prints "(Stone)", id 4.
    print_kind_name(table, state.selected_block + 1);
    std::printf(")");
  }
  std::printf("\n");

  std::printf("keys held:");
  int held = 0;
  // Each held slot prints as " code" after a "," for all but the first, so two held keys read
  // "keys held: 5, 9 (left)" style.
  for (int code = 0; code < KEY_SLOT_COUNT; ++code) {
    if (state.keys[code] == 0) continue;
    const char *name = key_name(code);
    std::printf("%s %d", held == 0 ? "" : ",", code);
    if (name != nullptr) std::printf(" (%s)", name);
    ++held;
  }
  // With no slot held, the line reads "keys held: none".
  std::printf("%s\n", held == 0 ? " none" : "");

  // Counting by id into a fixed array, the range test keeps a stray id from indexing past it.
  int cells[BLOCK_KIND_COUNT] = {};
  for (const Block &cell : grid.cells) {
    // A sound save holds only the seven kinds; anything else would have been refused.
    if (cell.id >= 0 && cell.id < BLOCK_KIND_COUNT) ++cells[cell.id];
  }
  std::printf("cells:");
  for (int id = 0; id < BLOCK_KIND_COUNT; ++id) {
    // Produces "cells: NULL n, Air n, Dirt n, ..." in table order, every kind listed even when its
    // count is 0.
    std::printf("%s ", id == 0 ? "" : ",");
    print_kind_name(table, id);
    std::printf(" %d", cells[id]);
  }
  std::printf("\n");
}

int run_info(const char *path) {
  BlockKindTable table{};
  if (!start_allegro(&table)) return EXIT_USAGE;
  const LoadedSave save = load_save(path, &table);
  if (save.check.status != SAVE_OK) return report_unloadable(path, save.check);
  std::printf("%s: valid save\n", path);
  print_save(save.state, *save.grid, table);
  return EXIT_VALID;
}

// Bounds-checked so ring or player cells past a world edge are simply dropped. Pixels go to the
// current target bitmap, which draw_map sets to the locked map.
void put_mark(int x, int y) {
  if (cell_in_grid(x, y)) al_put_pixel(x, y, al_map_rgb(MARK_RED, MARK_GREEN, MARK_BLUE));
}

// One pixel per cell, column c and row r at (c, r), in the colour of the cell's tile.
ALLEGRO_BITMAP *draw_map(const GameState &state, const WorldGrid &grid, const BlockKindTable &table) {
  // Created as a memory bitmap because of the flag start_allegro set: one pixel per cell.
  ALLEGRO_BITMAP *map = al_create_bitmap(WORLD_COLUMNS, WORLD_ROWS);
  if (map == nullptr) return nullptr;
  ALLEGRO_COLOR colours[BLOCK_KIND_COUNT];
  // Tiles are solid fills, so the top-left pixel gives a kind's colour. Underground reads NULL's
  // shared black tile.
  for (int id = 0; id < BLOCK_KIND_COUNT; ++id) colours[id] = al_get_pixel(table.kinds[id].tile, 0, 0);

  // al_put_pixel writes to the target bitmap, so the map must be the target. A write-only lock
  // lets each put be a plain memory write.
  al_set_target_bitmap(map);
  al_lock_bitmap(map, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_WRITEONLY);
  for (int column = 0; column < WORLD_COLUMNS; ++column) {
    for (int row = 0; row < WORLD_ROWS; ++row) {
      const int id = cell_at(&grid, column, row).id;
      // An id outside the table is drawn in NULL's colour rather than read past colours.
      al_put_pixel(column, row, id >= 0 && id < BLOCK_KIND_COUNT ? colours[id] : colours[BLOCK_NULL]);
    }
  }

  // The player's 10 x 20 box covers one or two columns and two or three rows.
  const int left = cell_of_pixel(state.player_x);
  const int top = cell_of_pixel(state.player_y);
  // The box's last pixel, not one past it, decides the far cell, so a player aligned to the grid
  // covers exactly one column and two rows.
  const int right = cell_of_pixel(state.player_x + static_cast<float>(CELL_SIZE - 1));
  const int bottom = cell_of_pixel(state.player_y + static_cast<float>(2 * CELL_SIZE - 1));
  // Either corner inside the grid is enough, so a player partly off the world is still marked. One
  // wholly outside draws nothing, not even the ring.
  if (cell_in_grid(left, top) || cell_in_grid(right, bottom)) {
    for (int x = left; x <= right; ++x) {
      for (int y = top; y <= bottom; ++y) put_mark(x, y);
    }
    const int d = MARK_RING_DISTANCE;
    for (int x = left - d; x <= right + d; ++x) {
      put_mark(x, top - d);
      put_mark(x, bottom + d);
    }
    for (int y = top - d; y <= bottom + d; ++y) {
      put_mark(left - d, y);
      put_mark(right + d, y);
    }
  }
  // Unlocked before the bitmap is returned, so the saver reads it normally.
  al_unlock_bitmap(map);
  return map;
}

int run_map(const char *path, const char *out_path) {
  // Checked before Allegro starts or anything is opened, so writing the picture can never truncate
  // the save it is drawn from.
  if (same_file(path, out_path)) return usage_error("the picture would overwrite the save file: ", out_path);
  BlockKindTable table{};
  if (!start_allegro(&table)) return EXIT_USAGE;
  // The image add-on provides the PNG encoder that al_save_bitmap_f uses below.
  if (!al_init_image_addon()) {
    std::fprintf(stderr, "clodmere-save: cannot initialise Allegro's image add-on\n");
    return EXIT_USAGE;
  }
  const LoadedSave save = load_save(path, &table);
  if (save.check.status != SAVE_OK) {
    // Unlike info, this failure goes to standard error, with exit 1 or 2 from the status.
    std::fprintf(stderr, "clodmere-save: %s: %s, no picture written: %s\n", path,
                 save.check.status == SAVE_DAMAGED ? "damaged" : "unreadable", save.check.reason);
    return exit_code_of(save.check.status);
  }

  ALLEGRO_BITMAP *map = draw_map(save.state, *save.grid, table);
  if (map == nullptr) {
    std::fprintf(stderr, "clodmere-save: cannot create a %d x %d picture\n", WORLD_COLUMNS, WORLD_ROWS);
    return EXIT_USAGE;
  }
  // PNG whatever the name ends in; the file is opened here so that a bad path gets its own message.
  ALLEGRO_FILE *out = al_fopen(out_path, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "clodmere-save: cannot write %s: %s\n", out_path, std::strerror(al_get_errno()));
    al_destroy_bitmap(map);
    return EXIT_USAGE;
  }
  // The ".png" extension is passed explicitly, so it picks the encoder whatever out_path is
  // called.
  const bool saved = al_save_bitmap_f(out, ".png", map);
  // The close is checked on its own because buffered bytes can fail to reach the disk there. Both
  // results are taken before the bitmap is freed.
  const bool closed = al_fclose(out);
  al_destroy_bitmap(map);
  if (!saved || !closed) {
    remove_file(out_path);  // a half-written picture is worse than none
    std::fprintf(stderr, "clodmere-save: cannot write %s\n", out_path);
    return EXIT_USAGE;
  }
  std::printf("%s: map of the world written to %s\n", path, out_path);
  return EXIT_VALID;
}

// main zero-initialises it: path is null, seeded and force are false until parse_new sets them.
struct NewWorld {
  const char *path;
  bool seeded;
  std::uint32_t seed;
  bool force;
};

// Reads `new`'s arguments into *world; the usage exit code and a reason when they are wrong, else 0.
int parse_new(int count, char **arguments, NewWorld *world) {
  // Arguments come in any order. A repeated --seed keeps the last value, and a lone "-" counts as
  // the path, since only "-" followed by more characters is an option.
  for (int i = 0; i < count; ++i) {
    const char *argument = arguments[i];
    if (std::strcmp(argument, "--force") == 0) {
      world->force = true;
    } else if (std::strcmp(argument, "--seed") == 0) {
      // The increment consumes the value. When --seed is the last argument, there is none.
      if (++i == count) return usage_error("--seed needs a number", "");
      if (!parse_seed(arguments[i], &world->seed)) {
        return usage_error("the seed must be a whole number from 0 to 4294967295: ", arguments[i]);
      }
      world->seeded = true;
    } else if (argument[0] == '-' && argument[1] != '\0') {
      return usage_error("unknown option: ", argument);
    } else if (world->path != nullptr) {
      return usage_error("new takes one save file", "");
    } else {
      world->path = argument;
    }
  }
  if (world->path == nullptr) return usage_error("new needs the save file to write", "");
  return 0;
}

int run_new(const NewWorld &world) {
  // Refused before Allegro starts or a world is generated, so an existing file costs nothing to
  // protect.
  if (!world.force && name_exists(world.path)) {
    std::fprintf(stderr, "clodmere-save: %s exists; --force replaces it\n", world.path);
    return EXIT_USAGE;
  }
  BlockKindTable table{};
  if (!start_allegro(&table)) return EXIT_USAGE;
  // Without --seed, the clock gives the seed, so two runs in the same second give the same world.
  const std::uint32_t seed = world.seeded ? world.seed : clock_seed();
  auto grid = std::make_unique<WorldGrid>();
  generate_world(grid.get(), &table, seed);
  // The record a new game starts with, so that loading it is starting New World.
  const SaveCheck check = write_save_file(world.path, grid.get(), start_game_state());
  if (check.status != SAVE_OK) {
    std::fprintf(stderr, "clodmere-save: cannot write %s: %s\n", world.path, check.reason);
    return EXIT_USAGE;
  }
  std::printf("%s: new world from seed %u written\n", world.path, static_cast<unsigned>(seed));
  return EXIT_VALID;
}

// A second of the clock as a date, in UTC so that it reads the same everywhere.
struct DateText {
  // Enough for "YYYY-MM-DD HH:MM:SS UTC" (23 characters and a terminator) with room for wider
  // years.
  char text[40];
};
DateText date_of(std::int64_t second) {
  DateText date{};
  std::tm parts{};
  // strftime returns 0 when the text does not fit. Then, or when utc_time fails, the raw count is
  // printed as "second N".
  if (!utc_time(second, &parts) || std::strftime(date.text, sizeof date.text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) {
    std::snprintf(date.text, sizeof date.text, "second %lld", static_cast<long long>(second));
  }
  return date;
}

int run_seed(const char *path) {
  BlockKindTable table{};
  if (!start_allegro(&table)) return EXIT_USAGE;
  const LoadedSave save = load_save(path, &table);
  if (save.check.status != SAVE_OK) return report_unloadable(path, save.check);
  // The world was generated no later than the save that holds it was written.
  std::int64_t changed_at = 0;
  // last_change returns null on success, and otherwise the reason it failed.
  if (const char *reason = last_change(path, &changed_at)) {
    std::printf("%s: unreadable: %s\n", path, reason);
    return EXIT_UNREADABLE;
  }
  // The search runs from changed_at back SEED_SEARCH_SECONDS seconds, newest first, and stops at
  // the first second that passes. find_world_seed never goes below second 0.
  const SeedSearch search = find_world_seed(save.grid.get(), &table, changed_at, changed_at - SEED_SEARCH_SECONDS);
  // sample_cells returns an empty sample when too few informative cells exist, so sampled_cells is
  // 0 and no second was tried. This is reported apart from a search that ran and missed.
  if (search.sampled_cells < SEED_SAMPLE_CELLS) {
    std::printf("%s: no seed found: too few cells are left as any seed generates them\n", path);
    return EXIT_NO_SEED;
  }
  if (!search.found) {
    std::printf("%s: no seed found: not a world the game generated in the year before %s (the file's last change)\n",
                path, date_of(changed_at).text);
    return EXIT_NO_SEED;
  }
  // A found seed's world differs from the save in at most a tenth of the cells; that count is
  // printed here.
  std::printf("%s: seed %u, a world generated at %s; %d cells differ from it\n", path,
              static_cast<unsigned>(search.seed), date_of(search.seeded_at).text, search.changed_cells);
  return EXIT_VALID;
}

// fill_block_kinds gives names, ids and passability without tiles, so this command loads and
// encodes without starting Allegro.
int run_link(const char *path, const char *page) {
  BlockKindTable table{};
  fill_block_kinds(&table);
  const LoadedSave save = load_save(path, &table);
  if (save.check.status != SAVE_OK) return report_unloadable(path, save.check);
  std::int64_t changed_at = 0;
  if (const char *reason = last_change(path, &changed_at)) {
    std::printf("%s: unreadable: %s\n", path, reason);
    return EXIT_UNREADABLE;
  }
  // The progress message goes to standard error so that standard output holds only the link, ready
  // to pipe into from-link -.
  std::fprintf(stderr, "clodmere-save: %s: looking for the world's seed (a second at most)\n", path);
  const LinkSeed seed = world_link_seed(save.grid.get(), &table, changed_at, LinkSeed{});
  const std::string link = make_world_link(save.grid.get(), save.state, &table, seed);
  // Any fragment the page's address has is the link's to replace.
  std::string address = page != nullptr ? page : "";
  // When there is no '#', find returns npos and substr keeps the whole address. "page.html#old"
  // becomes "page.html", and no --page leaves the output starting at '#'.
  address = address.substr(0, address.find('#'));
  std::printf("%s#%s\n", address.c_str(), link.c_str());
  if (seed.known) {
    std::fprintf(stderr, "clodmere-save: %s: a link of %zu characters after the '#', from seed %u\n", path, link.size(),
                 static_cast<unsigned>(seed.seed));
  } else {
    std::fprintf(stderr,
                 "clodmere-save: %s: a link of %zu characters after the '#': no seed found, so it holds every cell\n",
                 path, link.size());
  }
  return EXIT_VALID;
}

struct FromLink {
  const char *link;
  const char *path;
  bool force;
};

// The first non-option is the link and the second is the path. "-" is not an option, so it is
// taken as the link, as standard-input reading expects.
int parse_from_link(int count, char **arguments, FromLink *order) {
  for (int i = 0; i < count; ++i) {
    const char *argument = arguments[i];
    if (std::strcmp(argument, "--force") == 0) {
      order->force = true;
    } else if (argument[0] == '-' && argument[1] != '\0') {
      return usage_error("unknown option: ", argument);
    } else if (order->link == nullptr) {
      order->link = argument;
    } else if (order->path == nullptr) {
      order->path = argument;
    } else {
      return usage_error("from-link takes a link and one save file", "");
    }
  }
  // The link is filled before the path, so a missing path also covers a missing link.
  if (order->path == nullptr) return usage_error("from-link needs a link (or -) and the save file to write", "");
  return 0;
}

// A link from standard input, where a Windows command line (32,767
// characters) is too short for a world without a seed. One character more
// than a link may have, so that a longer text is refused, not cut.
std::string read_link(std::FILE *in) {
  std::string text(WORLD_LINK_MAX_CHARS + 1, '\0');
  // fread keeps reading until it has the full count or hits end of input or an error. The resize
  // keeps only what arrived, so empty input gives an empty link for open_world_link to judge.
  const std::size_t read = std::fread(&text[0], 1, text.size(), in);
  text.resize(read);
  return text;
}

int run_from_link(const FromLink &order) {
  // Checked before standard input is read, so a refusal leaves the piped link unconsumed.
  if (!order.force && name_exists(order.path)) {
    std::fprintf(stderr, "clodmere-save: %s exists; --force replaces it\n", order.path);
    return EXIT_USAGE;
  }
  const std::string link = std::strcmp(order.link, "-") == 0 ? read_link(stdin) : std::string(order.link);
  BlockKindTable table{};
  fill_block_kinds(&table);
  GameState state = start_game_state();
  auto grid = std::make_unique<WorldGrid>();
  LinkSeed seed{};
  // The state starts as start_game_state(), and the seed, if the link names one, comes back
  // through seed.
  const SaveCheck opened = open_world_link(link.data(), link.size(), &table, &state, grid.get(), &seed);
  if (opened.status != SAVE_OK) {
    // A refused link is reported on standard output with the exit code from its status.
    std::printf("the link: refused: %s\n", opened.reason);
    return exit_code_of(opened.status);
  }
  const SaveCheck written = write_save_file(order.path, grid.get(), state);
  if (written.status != SAVE_OK) {
    std::fprintf(stderr, "clodmere-save: cannot write %s: %s\n", order.path, written.reason);
    return EXIT_USAGE;
  }
  if (seed.known) {
    std::printf("%s: the link's world written (seed %u)\n", order.path, static_cast<unsigned>(seed.seed));
  } else {
    std::printf("%s: the link's world written\n", order.path);
  }
  return EXIT_VALID;
}

}  // namespace

int main(int argc, char **argv) {
  // From here on every argument, paths included, is UTF-8.
  std::vector<std::string> arguments = utf8_arguments(argc, argv);
  std::vector<char *> pointers;
  pointers.reserve(arguments.size());
  // The strings stay in arguments for the whole run and that vector is never resized, so these
  // pointers stay valid. &argument[0] gives the writable char* that argv's type needs.
  for (std::string &argument : arguments) pointers.push_back(&argument[0]);
  argc = static_cast<int>(pointers.size());
  argv = pointers.data();
  // argv[0] is the program, so fewer than two means no command at all.
  if (argc < 2) return usage_error("missing command", "");
  const char *command = argv[1];
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 || std::strcmp(command, "help") == 0) {
    std::printf("%s", USAGE);
    return EXIT_VALID;
  }
  // --help after the command wins over every other argument, even ones that would be refused.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("%s", USAGE);
      return EXIT_VALID;
    }
  }
  if (std::strcmp(command, "info") == 0) {
    // Three counts the program, the command and exactly one file.
    if (argc != 3) return usage_error("info takes one save file", "");
    return run_info(argv[2]);
  }
  if (std::strcmp(command, "map") == 0) {
    if (argc != 4) return usage_error("map takes a save file and the picture to write", "");
    return run_map(argv[2], argv[3]);
  }
  if (std::strcmp(command, "new") == 0) {
    NewWorld world{};
    const int wrong = parse_new(argc - 2, argv + 2, &world);
    return wrong != 0 ? wrong : run_new(world);
  }
  if (std::strcmp(command, "seed") == 0) {
    if (argc != 3) return usage_error("seed takes one save file", "");
    return run_seed(argv[2]);
  }
  if (std::strcmp(command, "link") == 0) {
    const char *path = nullptr;
    const char *page = nullptr;
    // --page takes the next argument as the address whatever it looks like; otherwise a leading
    // "-" with more after it is refused.
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--page") == 0) {
        if (++i == argc) return usage_error("--page needs the page's address", "");
        page = argv[i];
      } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
        return usage_error("unknown option: ", argv[i]);
      } else if (path != nullptr) {
        return usage_error("link takes one save file", "");
      } else {
        path = argv[i];
      }
    }
    if (path == nullptr) return usage_error("link needs the save file", "");
    return run_link(path, page);
  }
  if (std::strcmp(command, "from-link") == 0) {
    FromLink order{};
    const int wrong = parse_from_link(argc - 2, argv + 2, &order);
    return wrong != 0 ? wrong : run_from_link(order);
  }
  // Reached only when the command matches none of the six names.
  return usage_error("unknown command: ", command);
}
