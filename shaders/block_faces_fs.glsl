#version 120
// Faces of the occupied blocks, blended with GL_MAX: red keeps 1 - the
// nearest window depth, green the farthest.
void main() {
  gl_FragColor = vec4(1.0 - gl_FragCoord.z, gl_FragCoord.z, 0.0, 0.0);
}
