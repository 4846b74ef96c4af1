#version 120
// Window depth of the sphere's faces, in every channel (probe and lens).
uniform vec4 scaleFactor;
void main() {
  gl_FragColor = vec4(gl_FragCoord.z);
}
