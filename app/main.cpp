#include "app/GameLoop.h"

int main()
{
    gameMain();
}
