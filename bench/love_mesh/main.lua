-- The vertex buffer benchmark's peer scene: N coloured triangles rewritten into a Mesh every frame
-- (Mesh:setVertices, then one love.graphics.draw), over a 1920x1080 window, presented every frame. Prints
-- "<triangles drawn> <seconds> <CPU seconds of all threads>" after about three seconds of frames (the
-- first ten frames are not timed).
function love.run()
  local n = tonumber(arg[2]) or 100000
  local mesh = love.graphics.newMesh(n * 3, "triangles", "stream")
  local vertices = {}
  local frames, start, cpuStart = 0, nil, nil
  return function()
    love.event.pump()
    local shift = frames % 64
    for i = 1, n do
      local x, y = (i * 37 + shift) % 1920, (i * 53) % 1080
      local k = (i - 1) * 3
      vertices[k + 1] = {x, y, 0, 0, 1, 0, 0, 1}
      vertices[k + 2] = {x + 8, y, 1, 0, 0, 1, 0, 1}
      vertices[k + 3] = {x, y + 8, 0, 1, 0, 0, 1, 1}
    end
    mesh:setVertices(vertices)
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.draw(mesh)
    love.graphics.present()
    frames = frames + 1
    if frames == 10 then start, cpuStart = love.timer.getTime(), os.clock() end
    if start and love.timer.getTime() - start >= 3 then
      io.write(string.format("%d %f %f\n", (frames - 10) * n, love.timer.getTime() - start,
                               os.clock() - cpuStart))
      io.flush()
      return 0
    end
  end
end
