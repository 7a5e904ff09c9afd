// The console is standard output. The game must run on when it is closed at
// start, or when it is a pipe whose reader goes away.
#pragma once

// Called first thing in main. Standard input, output and error that start
// closed are held open on /dev/null (else the next file or socket opened,
// such as the X connection, would get their numbers and console lines would go
// into it); SIGPIPE is ignored; and std::cout writes straight to descriptor 1,
// dropping what cannot be written instead of failing, so a write error never
// stops later lines or the game.
void guardConsole();
