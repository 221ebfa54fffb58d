#version 150

// Two triangles over the whole picture; uv runs from (0, 0) at the lower left to (1, 1) at the upper right.
in vec2 position;
out vec2 uv;

void main()
{
    uv = position * 0.5 + 0.5;
    gl_Position = vec4 (position, 0.0, 1.0);
}
