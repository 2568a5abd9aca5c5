-- The sprite benchmark's peer scene: N rotated, alpha-blended 32x32 sprites moving over a 1920x1080
-- window, each placed from its number and the frame count by the same sums as the engine's byte code,
-- one love.graphics.draw each, presented every frame. The image is sampled linearly (LÖVE's default), or
-- with nearest filtering, as the engine samples by default, when the argument after N is "nearest". Prints
-- "<sprites drawn> <seconds> <CPU seconds of all threads>" after about three seconds of frames (the first
-- ten frames are not timed).
function love.run()
  local n = tonumber(arg[2]) or 1000
  if arg[3] == "nearest" then love.graphics.setDefaultFilter("nearest", "nearest") end
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function(x, y) return x / 31, y / 31, 0.5, 1 end)
  local image = love.graphics.newImage(data)
  local frames, start, cpuStart = 0, nil, nil
  return function()
    love.event.pump()
    local f = frames
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.setColor(1, 1, 1, 0.75)
    for i = 1, n do
      local x, y = (i * 37 + (i % 7) * f) % 1920, (i * 53 + (i % 5) * f) % 1080
      love.graphics.draw(image, x, y, math.rad(i * 6 + f), 1, 1, 16, 16)
    end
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
