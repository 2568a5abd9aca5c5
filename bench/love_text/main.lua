-- The text benchmark's peer scene: 100 lines of 100 letters (10,000 glyphs) in DejaVu Sans at 16 points
-- (96 dpi: 21 pixels) over a 1920x1080 window, one love.graphics.print per line, presented every frame.
-- Prints "<glyphs drawn> <seconds> <CPU seconds of all threads>" after about three seconds of frames (the
-- first ten are not timed).
function love.run()
  local path = arg[2]
  local file = io.open(path, "rb")
  local data = love.filesystem.newFileData(file:read("*a"), "DejaVuSans.ttf")
  file:close()
  local font = love.graphics.newFont(data, 21)
  love.graphics.setFont(font)
  local letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
  local lines = {}
  for l = 1, 100 do
    local chars = {}
    for i = 1, 100 do
      local k = (l * 7 + i * 3) % #letters + 1
      chars[i] = letters:sub(k, k)
    end
    lines[l] = table.concat(chars)
  end
  local frames, start, cpuStart = 0, nil, nil
  return function()
    love.event.pump()
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.setColor(1, 1, 1, 1)
    for l = 1, 100 do love.graphics.print(lines[l], (l * 13) % 200, (l - 1) * 10.5) end
    love.graphics.present()
    frames = frames + 1
    if frames == 10 then start, cpuStart = love.timer.getTime(), os.clock() end
    if start and love.timer.getTime() - start >= 3 then
      io.write(string.format("%d %f %f\n", (frames - 10) * 10000, love.timer.getTime() - start,
                               os.clock() - cpuStart))
      io.flush()
      return 0
    end
  end
end
