// Finds a solution of both puzzle layouts: a sequence of block moves (slides and
// rolls, with the game's own grid code) after which the player can walk from the
// start to the exit, and a walking route for the player. The route is then walked
// frame by frame with the game's own movement code to check that it holds.
//
//   levelsolver [--header FILE] [--level N] [--max-states N]
//
// With --header the plan is written as constexpr data for the replay test.

#include "app/Camera.h"
#include "app/GameLoop.h"
#include "app/Input.h"
#include "app/Levels.h"
#include "app/PlayerBox.h"
#include "app/PlayerMovement.h"
#include "grid/LevelGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Block moves

// Directions in the order of the roll directions: A, D, W, S.
const int kDirDx[4] = {-1, 1, 0, 0};
// W is -1 along y and S is +1, so W walks towards the y = 0 face where the exits lie. The same
// index d is used both for these slide offsets and, cast to RollDirection, for rolls, so the order
// here and in kDirDx has to follow that enum.
const int kDirDy[4] = {0, 0, -1, 1};
// The letter printed in reports and written into the header as the key the player presses for
// direction d.
const char kDirKey[4] = {'A', 'D', 'W', 'S'};

// One candidate action in the block search. The default id of -1 only fills the root state's slot
// in the search's via list and is never applied.
struct Move {
    int id = -1;
    // True calls the grid's roll on the selected block; false makes a one-cell slide in x or y
    // with no change of layer.
    bool roll = false;
    // Indexes kDirDx, kDirDy and kDirKey, and is cast to RollDirection for rolls.
    int dir = 0; // RollDirection value
};

// Slide or roll exactly as the overview keys do it; false when the game would
// change nothing.
bool applyMove(LevelGrid& grid, const Move& m, const std::vector<int>& levelIds)
{
    // A slide is tested with collides first, so a blocked slide returns false before the grid is
    // touched and the search discards it without encoding a state.
    if (!m.roll) {
        const int dx = kDirDx[m.dir], dy = kDirDy[m.dir];
        if (grid.collides(m.id, dx, dy, 0)) return false;
        grid.moveObject(m.id, dx, dy, 0);
        // Called right after the one-cell move, before gravity runs for the whole level.
        grid.dropObject(m.id);
    } else {
        // rollSelected works on the global selection, so the block is selected only for this call
        // and then cleared to -1, leaving no selection behind for later frames or moves.
        g_selectedObjectId = m.id;
        const bool ok = grid.rollSelected(static_cast<RollDirection>(m.dir));
        g_selectedObjectId = -1;
        if (!ok) return false;
    }
    // Gravity runs over every level id after each accepted move, so a state is only ever recorded
    // after everything has settled.
    grid.applyGravity(levelIds);
    return true;
}

// A layout's blocks as a compact key: per block (in list order) its cell indices,
// sorted. Walls, exits and beacons do not change while blocks move.
class StateCodec {
public:
    // Copies the grid and zeroes every positive (block) cell, so base_ keeps only walls, exits,
    // beacons and empties; decode paints the blocks back onto this base.
    StateCodec(const LevelGrid& grid, const std::vector<int>& ids) : ids_(ids), base_(grid.cells)
    {
        for (auto& layer : base_)
            for (auto& row : layer)
                for (int& v : row)
                    if (v > 0) v = 0;
        sx_ = grid.sizeX;
        sy_ = grid.sizeY;
        sz_ = grid.sizeZ;
    }

    // For each listed id it scans in z, x, y order and appends a two-byte cell index, low byte
    // first, then a 0xff 0xff marker. The scan order is fixed, so each block's cells come out
    // sorted and two equal layouts always give the same key.
    std::string encode(const CellGrid& cells) const
    {
        std::string key;
        for (int id : ids_) {
            // Negative ids are skipped here and in decode alike, so both sides walk the same
            // blocks in the same order.
            if (id < 0) continue;
            for (int z = 0; z < sz_; ++z)
                for (int x = 0; x < sx_; ++x)
                    for (int y = 0; y < sy_; ++y)
                        if (cells[z][x][y] == id) {
                            // Same z, x, y flattening as Reach::index. With sizeX 10 and sizeY 8,
                            // cell (x 2, y 3, layer 1) gives (1*10 + 2)*8 + 3 = 99, stored as the
                            // bytes 99, 0.
                            const int idx = (z * sx_ + x) * sy_ + y;
                            key.push_back(static_cast<char>(idx & 0xff));
                            key.push_back(static_cast<char>(idx >> 8));
                        }
            // The marker pair equals index 65535, so keys stay unambiguous only while the grid has
            // fewer cells than that. A block with no cells still leaves its marker, which keeps
            // decode aligned.
            key.push_back('\xff');
            key.push_back('\xff');
        }
        return key;
    }

    // Resets cells to the block-free base, then for each id reads pairs up to its marker and
    // undoes the flattening. Index 99 with sizeX 10 and sizeY 8 gives y = 99 % 8 = 3, x = (99 / 8)
    // % 10 = 2 and layer 99 / 80 = 1.
    void decode(const std::string& key, CellGrid& cells) const
    {
        cells = base_;
        std::size_t b = 0;
        for (int id : ids_) {
            if (id < 0) continue;
            for (;;) {
                // Read through unsigned char so bytes of 0x80 and above do not turn negative when
                // the index is rebuilt.
                const int lo = static_cast<unsigned char>(key[b]);
                const int hi = static_cast<unsigned char>(key[b + 1]);
                b += 2;
                if (lo == 0xff && hi == 0xff) break;
                const int idx = lo | (hi << 8);
                const int y = idx % sy_, x = (idx / sy_) % sx_, z = idx / (sy_ * sx_);
                cells[z][x][y] = id;
            }
        }
    }

private:
    // Kept in the caller's order, and encode and decode both depend on that order.
    std::vector<int> ids_;
    // The layout with every block cell set to zero.
    CellGrid base_;
    int sx_ = 0, sy_ = 0, sz_ = 0;
};

// ---------------------------------------------------------------------------
// Player reachability

struct Cell {
    int x = 0, y = 0, z = 0;
    bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct RouteStep {
    // A grid cell, with x along world x, y along world z and z the layer counted upward.
    Cell cell;      // where the player stands (z: the layer its box is in)
    // Set only by Reach::route. Walker::step presses Space once when it is set.
    bool jump = false; // reached from the previous step by a jump up one layer
    bool drop = false; // reached by walking off an edge
    bool exit = false; // the exit cell
};

// Walls and any block cell hold the player up and block sideways movement.
bool solidCode(int v) { return v == CellCode::Wall || v > 0; }
// The exit is deliberately not open: route handles it as a separate target before this test is
// made.
bool openCode(int v) { return v == CellCode::Empty || v < CellCode::Exit; } // empty or beacon

struct LevelInfo {
    int level = 1;
    std::vector<Cell> starts;
};

// The player stands in layer z of a column when that cell is open and the cell
// below is solid (or z is the floor). It walks to a side neighbour at the same
// height (and falls to the next support), or jumps up one layer onto a solid
// neighbour when the cell above its head is open. Exits lie on the y = 0 face.
class Reach {
public:
    // Keeps only a reference, so the grid must outlive the Reach and stay unchanged while route or
    // reachable runs.
    explicit Reach(const LevelGrid& g) : g_(g) {}

    int at(int x, int y, int z) const { return g_.cells[z][x][y]; }
    bool inside(int x, int y, int z) const
    {
        return x >= 0 && y >= 0 && z >= 0 && x < g_.sizeX && y < g_.sizeY && z < g_.sizeZ;
    }
    bool standable(int x, int y, int z) const
    {
        // A cell is a place to stand when it lies inside the grid, is open, and sits either on
        // layer 0 or on a wall or block.
        return inside(x, y, z) && openCode(at(x, y, z)) && (z == 0 || solidCode(at(x, y, z - 1)));
    }

    // Shortest route from any of the starts to an exit; empty when there is none.
    std::vector<RouteStep> route(const std::vector<Cell>& starts) const
    {
        // parent uses -2 for not yet visited, -1 for a start, and otherwise the index of the cell
        // it was reached from.
        const int n = g_.sizeX * g_.sizeY * g_.sizeZ;
        std::vector<int> parent(n, -2);
        std::vector<RouteStep> step(n);
        std::deque<int> queue;
        for (const Cell& s : starts) {
            // Starts where the player cannot stand are dropped, and repeated starts are queued
            // only once.
            if (!standable(s.x, s.y, s.z)) continue;
            const int i = index(s);
            if (parent[i] != -2) continue;
            parent[i] = -1;
            step[i].cell = s;
            queue.push_back(i);
        }
        while (!queue.empty()) {
            const int i = queue.front();
            queue.pop_front();
            const Cell c = step[i].cell;
            for (int d = 0; d < 4; ++d) {
                const int nx = c.x + kDirDx[d], ny = c.y + kDirDy[d];
                if (!inside(nx, ny, c.z)) continue;
                const int v = at(nx, ny, c.z);
                // The exit is tested before any other move and can only be entered sideways on the
                // player's own layer. The first exit found ends the search; the path is rebuilt
                // through parent from i and reversed, so it runs from a start to the exit, with
                // the exit step last.
                if (v == CellCode::Exit) {
                    std::vector<RouteStep> r;
                    RouteStep e;
                    e.cell = {nx, ny, c.z};
                    e.exit = true;
                    r.push_back(e);
                    for (int k = i; k >= 0; k = parent[k]) r.push_back(step[k]);
                    std::reverse(r.begin(), r.end());
                    return r;
                }
                RouteStep next;
                if (openCode(v)) {
                    // Walking into an open column falls to the first support. From layer 2, with
                    // the column empty at layer 1 and solid at layer 0, z goes 2 -> 1 and stops,
                    // so the step lands on layer 1 and is marked as a drop.
                    int z = c.z;
                    while (z > 0 && !solidCode(at(nx, ny, z - 1))) --z;
                    next.cell = {nx, ny, z};
                    next.drop = z < c.z;
                } else if (solidCode(v) && inside(nx, ny, c.z + 1) && openCode(at(nx, ny, c.z + 1)) &&
                           openCode(at(c.x, c.y, c.z + 1))) {
                    // A jump needs a solid neighbour at the player's layer, open space above that
                    // neighbour, and head room above the player's own cell. The player lands one
                    // layer up, on top of the neighbour.
                    next.cell = {nx, ny, c.z + 1};
                    next.jump = true;
                } else {
                    continue;
                }
                const int j = index(next.cell);
                // The first visit of a cell wins. Because the queue is first in, first out, the
                // route found has the fewest steps.
                if (parent[j] != -2) continue;
                parent[j] = i;
                step[j] = next;
                queue.push_back(j);
            }
        }
        return {};
    }

    // Every standing place reachable from the starts.
    std::vector<Cell> reachable(const std::vector<Cell>& starts) const
    {
        // The same walk, fall and jump rules as route, but it keeps no parents and never stops at
        // an exit. It collects every standing place in the order they are first reached.
        std::vector<Cell> out;
        const int n = g_.sizeX * g_.sizeY * g_.sizeZ;
        std::vector<char> seen(n, 0);
        std::deque<Cell> queue;
        for (const Cell& s : starts)
            if (standable(s.x, s.y, s.z) && !seen[index(s)]) {
                seen[index(s)] = 1;
                queue.push_back(s);
            }
        while (!queue.empty()) {
            const Cell c = queue.front();
            queue.pop_front();
            out.push_back(c);
            for (int d = 0; d < 4; ++d) {
                const int nx = c.x + kDirDx[d], ny = c.y + kDirDy[d];
                if (!inside(nx, ny, c.z)) continue;
                const int v = at(nx, ny, c.z);
                Cell next;
                if (openCode(v)) {
                    int z = c.z;
                    while (z > 0 && !solidCode(at(nx, ny, z - 1))) --z;
                    next = {nx, ny, z};
                } else if (solidCode(v) && inside(nx, ny, c.z + 1) && openCode(at(nx, ny, c.z + 1)) &&
                           openCode(at(c.x, c.y, c.z + 1))) {
                    next = {nx, ny, c.z + 1};
                } else {
                    continue;
                }
                if (seen[index(next)]) continue;
                seen[index(next)] = 1;
                queue.push_back(next);
            }
        }
        return out;
    }

private:
    // Same flattening as StateCodec's cell index.
    int index(const Cell& c) const { return (c.z * g_.sizeX + c.x) * g_.sizeY + c.y; }
    const LevelGrid& g_;
};

// ---------------------------------------------------------------------------
// Search over block states

struct SearchResult {
    bool solved = false;
    std::vector<Move> moves;
    // The key of the goal state, which lets the level 2 phases carry on from where the previous
    // phase stopped.
    std::string finalKey;
    // The number of distinct states recorded, the start included, when the search stops.
    std::size_t statesSeen = 0;
    // Depth of the last state taken from the queue, not of the goal.
    int depthReached = 0;
};

// Breadth-first over block states, moving only the given blocks. A state is a
// goal when goal(grid) holds; the player's start cells must stay free.
template <class Goal>
SearchResult searchBlocks(LevelGrid& grid, const StateCodec& codec, const std::string& startKey,
                          const std::vector<int>& levelIds, const std::vector<int>& movable,
                          std::size_t maxStates, Goal goal)
{
    // Parallel lists indexed by state number: keys, parent state, the move that led there (via)
    // and depth. seen maps a key to its number so that no state is stored twice.
    SearchResult res;
    std::vector<std::string> keys{startKey};
    std::vector<int> parent{-1};
    std::vector<Move> via{Move{}};
    std::vector<int> depth{0};
    std::unordered_map<std::string, int> seen{{startKey, 0}};

    // Collects via entries from state i back towards the root. The root's parent of -1 ends the
    // loop, so its placeholder Move is never included.
    auto finish = [&](int i) {
        res.solved = true;
        res.finalKey = keys[i];
        for (int k = i; parent[k] >= 0; k = parent[k]) res.moves.push_back(via[k]);
        std::reverse(res.moves.begin(), res.moves.end());
    };

    // decode only rewrites cells, so rebuildIndex has to follow before goal or applyMove reads the
    // grid.
    codec.decode(startKey, grid.cells);
    grid.rebuildIndex(false);
    // When the start already meets the goal, the search succeeds with no moves.
    if (goal(grid)) {
        finish(0);
        res.statesSeen = 1;
        return res;
    }
    // keys grows while this loop runs, so head walks it as a queue. The goal is tested as each
    // state is first stored, so the plan found has the fewest moves.
    for (std::size_t head = 0; head < keys.size(); ++head) {
        res.depthReached = depth[head];
        for (int id : movable) {
            for (int roll = 0; roll < 2; ++roll) {
                for (int dir = 0; dir < 4; ++dir) {
                    // applyMove changes the grid, so each of up to movable.size() * 2 * 4 tries
                    // starts from a fresh decode of the head state.
                    codec.decode(keys[head], grid.cells);
                    grid.rebuildIndex(false);
                    const Move m{id, roll == 1, dir};
                    if (!applyMove(grid, m, levelIds)) continue;
                    std::string key = codec.encode(grid.cells);
                    if (seen.count(key)) continue;
                    const int idx = static_cast<int>(keys.size());
                    seen.emplace(key, idx);
                    keys.push_back(std::move(key));
                    parent.push_back(static_cast<int>(head));
                    via.push_back(m);
                    depth.push_back(depth[head] + 1);
                    // goal sees the grid exactly as applyMove left it, before the next decode.
                    if (goal(grid)) {
                        res.statesSeen = keys.size();
                        finish(idx);
                        return res;
                    }
                    // At the cap the search gives up with solved still false, and the caller
                    // counts that as not solved.
                    if (keys.size() >= maxStates) {
                        res.statesSeen = keys.size();
                        return res;
                    }
                }
            }
        }
    }
    res.statesSeen = keys.size();
    return res;
}

// ---------------------------------------------------------------------------
// Walking the route with the game's own movement code

constexpr float kOriginX = -29.7f, kOriginZ = -29.8f, kCell = 7.5f;

float centreX(int x) { return kOriginX + kCell * x + kCell / 2; }
float centreZ(int y) { return kOriginZ + kCell * (y - 1) + kCell / 2; }

// Keys held in one frame of the walk.
struct FrameKeys {
    bool w = false, a = false, s = false, d = false, space = false;
};

// Plays the game's walk mode: each frame feeds the held keys to movePlayer with the camera and the
// player box. It also records the key schedule as runs of equal frames.
struct Walker {
    LevelGrid& grid;
    Camera cam;
    PlayerBox box;
    float dt;
    // Makes Space act only on the frame it goes down; holding it does nothing more until it is
    // released.
    bool spaceLatch = false;
    int frames = 0;
    // Entries such as "Wx12": the held keys, then the number of consecutive frames they were held.
    std::vector<std::string> log; // compressed key schedule
    std::string lastKeys;
    int lastCount = 0;

    // The box spans 2 units either side of the eye in x and z, and from 5 to 2 units below it. Its
    // bounds are tied to the camera position through pointers, which is why the eye stands about 5
    // units above the floor it rests on.
    Walker(LevelGrid& g, float frameTime) : grid(g), dt(frameTime)
    {
        cam.reset();
        box.localMax = glm::vec3(2, -2, 2);
        box.localMin = glm::vec3(-2, -5, -2);
        box.attach(&cam.position.x, &cam.position.y, &cam.position.z);
        initJumpTables();
    }

    // The walk-mode frame: held D, A, W, S, then the vertical step, then Space.
    void frame(const FrameKeys& k)
    {
        if (k.d) movePlayer(cam, MoveCommand::StrafeRight, dt, grid, box);
        if (k.a) movePlayer(cam, MoveCommand::StrafeLeft, dt, grid, box);
        if (k.w) movePlayer(cam, MoveCommand::Forward, dt, grid, box);
        if (k.s) movePlayer(cam, MoveCommand::Backward, dt, grid, box);
        // The vertical step runs every frame, with or without keys, which is what lets settle
        // bring the player down to rest.
        movePlayer(cam, MoveCommand::Vertical, dt, grid, box);
        // A jump starts only on a fresh press and only when no jump is already running. The jump
        // tables are rebuilt and the timer set back to 0 first.
        if (k.space && !spaceLatch) {
            spaceLatch = true;
            if (!g_jumping) {
                initJumpTables();
                g_jumpTimer = 0;
                g_jumping = true;
            }
            box.update();
        } else if (!k.space) {
            spaceLatch = false;
        }
        ++frames;
        // Letters are added in a fixed W, A, S, D, _ order, so the same set of held keys always
        // gives the same name, and equal frames merge into one run.
        std::string name;
        if (k.w) name += 'W';
        if (k.a) name += 'A';
        if (k.s) name += 'S';
        if (k.d) name += 'D';
        if (k.space) name += '_';
        if (name.empty()) name = "-";
        if (name == lastKeys) {
            ++lastCount;
        } else {
            // A new key set closes the previous run before it starts counting its own.
            flushLog();
            lastKeys = name;
            lastCount = 1;
        }
    }
    void flushLog()
    {
        // Must be called after the last frame, or the final run is left out of the log.
        if (lastCount > 0) log.push_back(lastKeys + "x" + std::to_string(lastCount));
        lastCount = 0;
    }

    float bottom() const { return box.minCorner.y; }
    bool landedOn(int layer) const
    {
        // The box bottom has to lie in [7.5 layer, 7.5 layer + 0.5) while no jump is running. For
        // layer 2 that is 15 <= bottom < 15.5.
        return !g_jumping && bottom() >= kCell * layer && bottom() < kCell * layer + 0.5f;
    }
    // Lets the player settle: no keys until it stands still.
    bool settle(int layer)
    {
        // Up to 400 frames with no keys. It succeeds once the player has landed, the eye moved
        // less than 10*dt + 1e-4 in that frame, and the jump timer has run to its end. After the
        // limit only landedOn decides.
        for (int i = 0; i < 400; ++i) {
            const float before = cam.position.y;
            frame({});
            if (landedOn(layer) && std::fabs(cam.position.y - before) < 10.0f * dt + 1e-4f &&
                g_jumpTimer >= g_jumpDuration - 1e-6f)
                return true;
        }
        return landedOn(layer);
    }

    bool touchesExit() const
    {
        // Maps each of the box's eight corners to a grid cell by undoing the cell layout: x from
        // world x, the layer from world y over 7.5, and y from world z measured from kOriginZ -
        // 7.5. A world z of -25 gives floor(12.3 / 7.5) = 1. Corners outside the grid are ignored.
        const glm::vec3 lo = box.minCorner, hi = box.maxCorner;
        for (int c = 0; c < 8; ++c) {
            const float px = (c & 1) ? hi.x : lo.x;
            const float py = (c & 2) ? hi.y : lo.y;
            const float pz = (c & 4) ? hi.z : lo.z;
            const int x = static_cast<int>(std::floor((px - kOriginX) / kCell));
            const int z = static_cast<int>(std::floor(py / kCell));
            const int y = static_cast<int>(std::floor((pz - (kOriginZ - kCell)) / kCell));
            if (x < 0 || y < 0 || z < 0 || x >= grid.sizeX || y >= grid.sizeY || z >= grid.sizeZ) continue;
            if (grid.cells[z][x][y] == CellCode::Exit) return true;
        }
        return false;
    }

    // Walks from the current cell centre to the neighbour's centre along one axis.
    bool step(const RouteStep& to, std::string& why)
    {
        const float tx = centreX(to.cell.x), tz = centreZ(to.cell.y);
        // Distance moved per frame at 25 units a second. A key is released once the player is
        // within half of that from the target; at dt 1/60 this is about 0.21 units, so the walk
        // does not overshoot back and forth across the centre.
        const float v = 25.0f * dt;
        bool first = true;
        for (int i = 0; i < 600; ++i) {
            FrameKeys k;
            const float ex = tx - cam.position.x, ez = tz - cam.position.z;
            // Exits lie on the y = 0 face, so W, which moves towards -y, is held until a corner of
            // the box enters an exit cell.
            if (to.exit) {
                if (touchesExit()) return true;
                k.w = true;
            } else {
                if (std::fabs(ex) > v * 0.5f) (ex > 0 ? k.d : k.a) = true;
                // A target at lower world z needs W; one at higher world z needs S.
                if (std::fabs(ez) > v * 0.5f) (ez < 0 ? k.w : k.s) = true;
                // Both axes are within reach, so the step ends once the player has settled on the
                // target's layer.
                if (!k.w && !k.a && !k.s && !k.d) {
                    if (!settle(to.cell.z)) {
                        why = "did not land on layer " + std::to_string(to.cell.z) + " (box bottom " +
                              std::to_string(bottom()) + ")";
                        return false;
                    }
                    return true;
                }
            }
            // Space goes down only on the first frame of a jump step, together with the walking
            // key, as the header describes.
            k.space = to.jump && first;
            first = false;
            frame(k);
        }
        // Reached when 600 frames pass without the target or the exit being reached.
        why = to.exit ? "exit not reached" : "target not reached";
        return false;
    }
};

struct WalkResult {
    bool ok = false;
    int frames = 0;
    std::string why;
    std::vector<std::string> schedule;
};

WalkResult walkRoute(int level, const CellGrid& cells, const std::vector<RouteStep>& route, float dt,
                     std::ostream* beaconLog)
{
    WalkResult res;
    if (route.empty()) {
        res.why = "no route";
        return res;
    }
    // A fresh grid of the level with its cells replaced by the solved layout and reindexed, so the
    // walk sees the blocks where the plan left them.
    LevelGrid grid(level);
    grid.cells = cells;
    grid.rebuildIndex(true);
    // The exit must not switch levels here: that needs the renderer and scenes.
    g_levelStarted = true;
    std::streambuf* old = nullptr;
    std::ostringstream sink;
    // Console output during the walk goes to beaconLog when one is given, and otherwise into a
    // local stream that is thrown away. The old buffer is put back before returning; no return
    // comes in between.
    old = std::cout.rdbuf(beaconLog ? beaconLog->rdbuf() : sink.rdbuf());
    Walker w(grid, dt);
    // The player first settles at the spawn, which must end on the layer of the route's first
    // cell.
    bool ok = w.settle(route.front().cell.z);
    if (!ok) res.why = "start: did not land";
    // From the spawn point to the first cell's centre.
    if (ok) {
        // Walks from the spawn point to the centre of the first route cell. Its jump and drop
        // flags are cleared, since that cell is where the player already stands.
        RouteStep first = route.front();
        first.jump = first.drop = false;
        ok = w.step(first, res.why);
    }
    // Stops at the first failed step, with the step number put in front of the reason.
    for (std::size_t i = 1; ok && i < route.size(); ++i) {
        ok = w.step(route[i], res.why);
        if (!ok) res.why = "step " + std::to_string(i) + ": " + res.why;
    }
    std::cout.rdbuf(old);
    // Closes the last run of keys before the schedule is copied out.
    w.flushLog();
    res.ok = ok;
    res.frames = w.frames;
    res.schedule = w.log;
    return res;
}

// ---------------------------------------------------------------------------
// Reporting

std::string cellText(const Cell& c)
{
    return "(" + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z) + ")";
}

struct LevelPlan {
    int level = 0;
    std::vector<Move> moves;
    // Taken with firstCell on the replayed grid just before each move, so there is one entry per
    // move.
    std::vector<Cell> anchors; // block anchor before each move
    std::vector<RouteStep> route;
    // Each beacon cell is listed once, with the beacon id taken from the negated cell code.
    std::vector<std::pair<Cell, int>> beacons; // beacon cells the route passes through
    std::vector<std::string> schedule;         // walk at 60 frames a second
    std::size_t statesSeen = 0;
};

// In the route line, J marks a jump, v a drop and EXIT the exit step.
void describe(const LevelPlan& p)
{
    std::cout << "Level " << p.level << ": " << p.moves.size() << " block moves, " << p.statesSeen
              << " states\n";
    for (std::size_t i = 0; i < p.moves.size(); ++i) {
        const Move& m = p.moves[i];
        std::cout << "  " << i + 1 << ". block " << m.id << " anchor " << cellText(p.anchors[i]) << " "
                  << (m.roll ? "roll " : "slide ") << kDirKey[m.dir] << "\n";
    }
    std::cout << "  route:";
    for (const RouteStep& s : p.route)
        std::cout << " " << cellText(s.cell) << (s.jump ? "J" : "") << (s.drop ? "v" : "")
                  << (s.exit ? "EXIT" : "");
    std::cout << "\n";
    for (auto& b : p.beacons)
        std::cout << "  beacon " << b.second << " at " << cellText(b.first) << "\n";
}

// Beacon cells that the player's box passes through on the route (standing
// cells, and the column it falls through on a drop).
std::vector<std::pair<Cell, int>> beaconsOnRoute(const CellGrid& cells, const std::vector<RouteStep>& r)
{
    std::vector<std::pair<Cell, int>> out;
    // Adds a beacon cell only once, however often the route passes it.
    auto add = [&](int x, int y, int z) {
        const int v = cells[z][x][y];
        if (v < CellCode::Exit) {
            Cell c{x, y, z};
            for (auto& b : out)
                if (b.first == c) return;
            out.push_back({c, -v});
        }
    };
    for (std::size_t i = 0; i < r.size(); ++i) {
        const Cell& c = r[i].cell;
        // The exit step is skipped: the player touches the exit instead of standing in it.
        if (r[i].exit) continue;
        // On a drop the whole column from the previous layer down counts. From layer 2 to layer 0,
        // cells at layers 0, 1 and 2 of this column are checked. On a jump or a level step only
        // the standing cell is checked.
        const int top = i > 0 ? std::max(r[i - 1].cell.z, c.z) : c.z;
        for (int z = c.z; z <= top; ++z) add(c.x, c.y, z);
    }
    return out;
}

void writeHeader(const std::string& path, const std::vector<LevelPlan>& plans)
{
    std::ofstream out(path);
    out << "// Known solution of both puzzle levels for the replay test, found by\n"
           "// tools/LevelSolver.cpp (levelsolver --header tests/replay_plan.h) with the\n"
           "// game's own grid and movement code. Regenerate rather than edit.\n"
           "//\n"
           "// Block moves are made in the overview from the start of each level, before\n"
           "// the player walks: pick the block (its meshes sit on the anchor cell given,\n"
           "// the anchor before the move), set slide or roll with the right button, then\n"
           "// press the key. Gravity acts after every move.\n"
           "//\n"
           "// The route is a list of cells (x along world x, y along world z, layer z\n"
           "// upward) whose centres the player walks through at yaw 270: D/A for +x/-x,\n"
           "// W/S for -y/+y. A step marked jump climbs one layer: press Space and hold\n"
           "// the walking key from the centre of the cell before. A drop walks off an\n"
           "// edge. The last step walks into the exit cell (y = 0).\n"
           "// Cell centre: world x = -29.7 + 7.5 x + 3.75, world z = -29.8 + 7.5 y - 3.75;\n"
           "// the eye stands about 5 units above the layer's floor, 7.5 z.\n"
           "//\n";
    for (const LevelPlan& p : plans) {
        out << "// Level " << p.level << ":\n";
        for (std::size_t i = 0; i < p.moves.size(); ++i) {
            const Move& m = p.moves[i];
            out << "//   " << i + 1 << ". block " << m.id << " at " << cellText(p.anchors[i]) << ": "
                << (m.roll ? "roll " : "slide ") << kDirKey[m.dir] << "\n";
        }
        out << "//   walk:";
        // Wraps the walk text so that no line grows past 68 characters of content.
        int col = 0;
        for (const RouteStep& s : p.route) {
            std::string t = " " + cellText(s.cell) + (s.jump ? " jump" : "") + (s.drop ? " drop" : "") +
                            (s.exit ? " exit" : "");
            if (col + t.size() > 68) {
                out << "\n//        ";
                col = 0;
            }
            out << t;
            col += static_cast<int>(t.size());
        }
        out << "\n";
        if (p.beacons.empty()) out << "//   no score beacon on the way\n";
        for (auto& b : p.beacons)
            out << "//   score beacon " << b.second << " collected at " << cellText(b.first) << "\n";
        out << "//   walked with the movement code at 60 frames a second:";
        // Starting at 100 forces a line break before the first schedule entry.
        col = 100;
        for (const std::string& s : p.schedule) {
            if (col + s.size() + 1 > 68) {
                out << "\n//     ";
                col = 0;
            }
            out << " " << s;
            col += static_cast<int>(s.size()) + 1;
        }
        out << "\n//     (keys held per run of frames; _ is Space, - no key)\n";
    }
    out << "#pragma once\n\n"
           "namespace replay_plan {\n\n"
           "// One block move in the overview.\n"
           "struct BlockMove {\n"
           "    int blockId;\n"
           "    bool roll;      // false: slide\n"
           "    char key;       // 'W', 'A', 'S' or 'D'\n"
           "    int anchorX, anchorY, anchorZ; // the block's anchor cell before the move\n"
           "};\n\n"
           "// One cell of the player's walk.\n"
           "struct RouteStep {\n"
           "    int x, y, z;    // grid cell; z is the layer the player's box is in\n"
           "    bool jump;      // climbed one layer from the previous step\n"
           "    bool drop;      // walked off an edge into this cell's column\n"
           "    bool exit;      // the exit cell\n"
           "};\n\n"
           "struct BeaconPass {\n"
           "    int id;\n"
           "    int x, y, z;\n"
           "};\n\n";
    for (const LevelPlan& p : plans) {
        const std::string n = std::to_string(p.level);
        out << "constexpr BlockMove kLevel" << n << "Moves[] = {\n";
        for (std::size_t i = 0; i < p.moves.size(); ++i) {
            const Move& m = p.moves[i];
            out << "    {" << m.id << ", " << (m.roll ? "true" : "false") << ", '" << kDirKey[m.dir]
                << "', " << p.anchors[i].x << ", " << p.anchors[i].y << ", " << p.anchors[i].z << "},\n";
        }
        out << "};\n\n";
        out << "constexpr RouteStep kLevel" << n << "Route[] = {\n";
        for (const RouteStep& s : p.route)
            out << "    {" << s.cell.x << ", " << s.cell.y << ", " << s.cell.z << ", "
                << (s.jump ? "true" : "false") << ", " << (s.drop ? "true" : "false") << ", "
                << (s.exit ? "true" : "false") << "},\n";
        out << "};\n\n";
        // No beacon array is written for a level whose route passes no beacon.
        if (!p.beacons.empty()) {
            out << "constexpr BeaconPass kLevel" << n << "Beacons[] = {\n";
            for (auto& b : p.beacons)
                out << "    {" << b.second << ", " << b.first.x << ", " << b.first.y << ", " << b.first.z
                    << "},\n";
            out << "};\n\n";
        }
    }
    out << "} // namespace replay_plan\n";
}

} // namespace

int main(int argc, char** argv)
{
    std::string headerPath;
    // The cap applies to each call of searchBlocks, so on level 2 each phase gets the full budget.
    std::size_t maxStates = 4000000;
    int onlyLevel = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An unknown argument, or a flag with no value after it, prints the usage and exits with
        // 2.
        if (a == "--header" && i + 1 < argc) headerPath = argv[++i];
        else if (a == "--level" && i + 1 < argc) onlyLevel = std::atoi(argv[++i]);
        else if (a == "--max-states" && i + 1 < argc) maxStates = std::strtoull(argv[++i], nullptr, 10);
        else {
            std::cerr << "usage: levelsolver [--header FILE] [--level N] [--max-states N]\n";
            return 2;
        }
    }
    // Runs before any LevelGrid is built or g_levelObjectIds is read.
    initLevels();

    std::vector<LevelPlan> plans;
    bool allOk = true;
    for (int level = 1; level <= 2; ++level) {
        if (onlyLevel != 0 && level != onlyLevel) continue;
        // The game's current level is zero-based, and it is set before the LevelGrid for this
        // level is constructed.
        g_currentLevel = level - 1;
        // The full id list drives gravity and state keys. Only positive ids are put in movable and
        // moved by the search.
        const std::vector<int> ids = g_levelObjectIds[level - 1];
        LevelGrid grid(level);
        const StateCodec codec(grid, ids);
        const std::string startKey = codec.encode(grid.cells);
        // The eye starts at world x 0, z 20: the box straddles columns 3 and 4 of row 7.
        const std::vector<Cell> starts{{3, 7, 0}, {4, 7, 0}};
        std::vector<int> movable;
        for (int id : ids)
            if (id > 0) movable.push_back(id);

        // Both start cells must be empty (a beacon or a block there fails), and a walking route
        // from them to an exit must exist.
        auto goal = [&](LevelGrid& g) {
            for (const Cell& s : starts)
                if (g.cells[s.z][s.x][s.y] != CellCode::Empty) return false;
            return !Reach(g).route(starts).empty();
        };
        SearchResult r;
        if (level == 1) {
            r = searchBlocks(grid, codec, startKey, ids, movable, maxStates, goal);
        } else {
            // The free search over all nine blocks is too wide here, so the way up
            // is laid out by hand and the search finds the moves for it, one group
            // of blocks at a time: the slab stood up as a wall of height 3 against
            // the shelf of layer 4, the two-cell column beside it and a single block
            // as steps up to it; then the shelf blocks, with one of them dropped onto
            // the wall (height 4) and the others built out towards the exit ledge,
            // until the whole route holds.
            struct Phase {
                // The blocks this phase may move.
                std::vector<int> movable;
                std::vector<std::pair<int, std::vector<Cell>>> targets; // none: the full goal
            };
            // Each phase moves only its own blocks until its target block fills exactly the listed
            // cells. The last phase also needs the full goal.
            const std::vector<Phase> phases{
                {{2}, {{2, {{1, 3, 0}, {1, 3, 1}, {1, 3, 2}, {2, 3, 0}, {2, 3, 1}, {2, 3, 2}}}}},
                {{7}, {{7, {{0, 3, 0}, {0, 3, 1}}}}},
                {{5}, {{5, {{0, 2, 0}}}}},
                {{10, 11, 12}, {{11, {{2, 3, 3}}}}},
            };
            std::string key = startKey;
            // Starts as solved and is cleared by the first phase that fails, which also stops the
            // remaining phases.
            r.solved = true;
            for (const Phase& ph : phases) {
                auto placed = [&](LevelGrid& g) {
                    for (const auto& t : ph.targets) {
                        int n = 0;
                        for (int z = 0; z < g.sizeZ; ++z)
                            for (int x = 0; x < g.sizeX; ++x)
                                for (int y = 0; y < g.sizeY; ++y)
                                    if (g.cells[z][x][y] == t.first) ++n;
                        // The cell count has to match as well, so the target block cannot spread
                        // into cells beyond the listed ones.
                        if (n != static_cast<int>(t.second.size())) return false;
                        for (const Cell& c : t.second)
                            if (g.cells[c.z][c.x][c.y] != t.first) return false;
                    }
                    // Phases before the last accept on their targets alone; the last one also
                    // requires the whole route to hold.
                    return goal(g) || &ph != &phases.back();
                };
                // Each phase starts from the previous phase's final key, and its moves are
                // appended in order.
                SearchResult p = searchBlocks(grid, codec, key, ids, ph.movable, maxStates, placed);
                std::cout << "Level 2 phase with block " << ph.movable.front() << "..: "
                          << (p.solved ? "solved" : "NOT solved") << " after " << p.statesSeen
                          << " states, " << p.moves.size() << " moves" << std::endl;
                r.statesSeen += p.statesSeen;
                if (!p.solved) {
                    r.solved = false;
                    break;
                }
                r.moves.insert(r.moves.end(), p.moves.begin(), p.moves.end());
                key = p.finalKey;
            }
        }
        std::cout << "Level " << level << ": " << (r.solved ? "solved" : "NOT solved") << " after "
                  << r.statesSeen << " states" << std::endl;
        if (!r.solved) {
            allOk = false;
            continue;
        }
        // Replay the moves on a fresh grid, keeping each block's anchor.
        LevelPlan plan;
        plan.level = level;
        plan.moves = r.moves;
        plan.statesSeen = r.statesSeen;
        // The moves are replayed on a fresh grid to record anchors and to rebuild the final
        // layout. If the replay cannot repeat them, the program stops with 1.
        LevelGrid replay(level);
        for (const Move& m : r.moves) {
            Cell a;
            replay.firstCell(m.id, a.x, a.y, a.z);
            plan.anchors.push_back(a);
            if (!applyMove(replay, m, ids)) {
                std::cout << "replay of the moves failed" << std::endl;
                return 1;
            }
        }
        // The route and the beacons are worked out again on the replayed grid, which is the layout
        // the walk and the header use.
        plan.route = Reach(replay).route(starts);
        plan.beacons = beaconsOnRoute(replay.cells, plan.route);
        describe(plan);

        // The walk is checked at three frame rates. Any failure makes the exit code 1, and only
        // the 60-frame schedule is kept for the header.
        for (float dt : {1.0f / 60, 1.0f / 30, 1.0f / 144}) {
            const WalkResult w = walkRoute(level, replay.cells, plan.route, dt, nullptr);
            std::cout << "  walk at dt " << dt << ": " << (w.ok ? "exit reached" : "FAILED: " + w.why)
                      << " in " << w.frames << " frames" << std::endl;
            if (!w.ok) allOk = false;
            if (dt == 1.0f / 60) plan.schedule = w.schedule;
        }
        plans.push_back(plan);
    }
    // The header is written only when both levels were solved in this run, so --level alone never
    // writes it. A failed walk still writes it but makes the exit code 1.
    if (!headerPath.empty() && plans.size() == 2) {
        writeHeader(headerPath, plans);
        std::cout << "wrote " << headerPath << std::endl;
    }
    return allOk ? 0 : 1;
}
