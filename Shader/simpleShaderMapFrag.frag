#version 330 core
// Shadow depth pass: only the depth is kept.

void main()
{
}
