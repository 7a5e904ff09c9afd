// Undo and redo of block moves: whole copies of the grid, one per step, with
// the selected block's model matrix after that step.
#include "grid/LevelGrid.h"

void LevelGrid::pushHistory(glm::mat4 matrix)
{
    const int last = kHistorySlots - 1;
    if (historyPos == last) {
        // Window full: the oldest step is dropped.
        for (int k = 0; k < last; ++k) historyCells[k] = historyCells[k + 1];
        for (int k = 0; k < last; ++k) historyMatrices[k] = historyMatrices[k + 1];
        historyCells[last] = cells;
        historyMatrices[last] = matrix;
        historyTop = last;
        return;
    }
    ++historyPos;
    historyCells[historyPos] = cells;
    historyMatrices[historyPos] = matrix;
    redoAllowed = false;
    historyTop = historyPos;
}

glm::mat4 LevelGrid::undoRedo(HistoryOp op)
{
    glm::mat4 result = noChangeMarker();
    if (op == HistoryOp::Undo) {
        if (historyPos > 0) {
            --historyPos;
            result = restoreSlot(historyPos);
            rebuildIndex(false);
            redoAllowed = true;
        }
    } else if (op == HistoryOp::Redo) {
        if (redoAllowed && historyPos < kHistorySlots - 1 && historyPos < historyTop) {
            ++historyPos;
            result = restoreSlot(historyPos);
            rebuildIndex(false);
        }
    }
    return result;
}

glm::mat4 LevelGrid::restoreSlot(int slot)
{
    if (slot < 0 || slot >= kHistorySlots) return glm::mat4(1.0f);
    cells = historyCells[slot];
    return historyMatrices[slot];
}
