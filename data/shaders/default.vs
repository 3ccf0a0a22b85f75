#version 110
// Fixed-function pass-through: position through the current matrices, the
// texture coordinate and colour handed on unchanged.
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
