/*
 * Runs guardConsole first, then hands the whole game to gameMain.
 */
#include "app/Console.h"
#include "app/GameLoop.h"

int main()
{
    guardConsole();
    gameMain();
}
